#include "viewers/hex_view_control.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/hex_lines.h"
#include "ui/shared_state.h"

namespace {

using orv::ByteRun;
using orv::HexViewModel;
using orv::kHexLineBytes;
using Step = HexViewModel::Step;

// A pale yellow behind the structure that holds the caret's byte.
constexpr COLORREF kHighlight = RGB(0xFF, 0xF2, 0xB8);

// What one control keeps: its content, and its font with the metrics of a character.
struct Control {
  HexViewContent* content = nullptr;
  HFONT font = nullptr;
  int char_width = 8;
  int line_height = 16;
  bool selecting = false;  // the left button is down
  bool read_failure_told = false;
  // What the scroll bar was given last: setting it redraws it, which costs more than the
  // lines themselves.
  SCROLLINFO bar{};
};

Control* ControlOf(HWND window) {
  return reinterpret_cast<Control*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The columns in characters: the offset from column 1, two spaces, the sixteen bytes three
// columns each with a space more after the eighth, a space, the text.
struct Columns {
  int offset_digits;
  int Hex() const { return 1 + offset_digits + 2; }
  int Byte(size_t i) const { return Hex() + 3 * static_cast<int>(i) + (i >= 8 ? 1 : 0); }
  int Text() const { return Byte(kHexLineBytes) + 1; }
};

Columns ColumnsOf(const HexViewModel& view) {
  return {view.FileSize() > (uint64_t{1} << 32) ? 16 : 8};
}

void MakeFont(HWND window, Control& control, HFONT dialog_font) {
  if (control.font != nullptr) DeleteObject(control.font);
  LOGFONTW base{};
  if (dialog_font == nullptr ||
      GetObjectW(dialog_font, sizeof base, &base) != static_cast<int>(sizeof base)) {
    base.lfHeight = -12;
  }
  LOGFONTW fixed{};
  fixed.lfHeight = base.lfHeight;
  fixed.lfWeight = FW_NORMAL;
  fixed.lfCharSet = DEFAULT_CHARSET;
  fixed.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  wcscpy_s(fixed.lfFaceName, L"Courier New");
  control.font = CreateFontIndirectW(&fixed);
  HDC dc = GetDC(window);
  HGDIOBJ before = SelectObject(dc, control.font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, before);
  ReleaseDC(window, dc);
  control.char_width = std::max<int>(metrics.tmAveCharWidth, 1);
  control.line_height = std::max<int>(metrics.tmHeight, 1);
}

uint64_t PageLinesOf(HWND window, const Control& control) {
  RECT client{};
  GetClientRect(window, &client);
  return static_cast<uint64_t>(std::max<LONG>(client.bottom / control.line_height, 1));
}

void UpdateScrollBar(HWND window, Control& control, const HexViewModel& view) {
  SCROLLINFO bar{};
  bar.cbSize = sizeof bar;
  bar.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  const uint64_t page = view.PageLines();
  // The largest position is nMax - nPage + 1, so the bar's range ends a page past it.
  bar.nMax = static_cast<int>(view.ScrollMax() + page - 1);
  bar.nPage = static_cast<UINT>(std::min<uint64_t>(page, orv::kHexScrollLimit));
  bar.nPos = static_cast<int>(view.ScrollPosition());
  if (bar.nMax == control.bar.nMax && bar.nPage == control.bar.nPage &&
      bar.nPos == control.bar.nPos && control.bar.cbSize != 0) {
    return;
  }
  control.bar = bar;
  SetScrollInfo(window, SB_VERT, &bar, TRUE);
}

void Moved(HWND window) {
  RefreshHexView(window);
  SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), kHexViewMoved),
               reinterpret_cast<LPARAM>(window));
}

// How a byte is drawn.
enum class Look { kPlain, kHighlighted, kSelected };

struct Colours {
  COLORREF text, back;
};

Colours ColoursOf(Look look, bool focused) {
  switch (look) {
    case Look::kSelected:
      return focused ? Colours{GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT)}
                     : Colours{GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_BTNFACE)};
    case Look::kHighlighted:
      return {GetSysColor(COLOR_WINDOWTEXT), kHighlight};
    default:
      return {GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW)};
  }
}

// Draws `text` from column `column` of a line at `y`, on its colours.
void DrawRun(HDC dc, const Control& control, int column, int y, const std::wstring& text,
             Colours colours) {
  SetTextColor(dc, colours.text);
  SetBkColor(dc, colours.back);
  const int x = column * control.char_width;
  RECT cell{x, y, x + static_cast<int>(text.size()) * control.char_width, y + control.line_height};
  ExtTextOutW(dc, x, y, ETO_OPAQUE, &cell, text.data(), static_cast<UINT>(text.size()), nullptr);
}

std::wstring Widen(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

void PaintLines(HWND window, HDC dc, Control& control, const RECT& client) {
  HBRUSH background = GetSysColorBrush(COLOR_WINDOW);
  FillRect(dc, &client, background);
  if (control.content == nullptr || control.content->file == nullptr) return;
  const HexViewContent& content = *control.content;
  const HexViewModel& view = content.view;
  const Columns columns = ColumnsOf(view);
  const bool focused = GetFocus() == window;
  // Every line that shows, the last one in part: read in one piece as they come into view.
  const uint64_t first = view.TopLine();
  const uint64_t lines =
      std::min<uint64_t>(view.Lines() - std::min(view.Lines(), first),
                         static_cast<uint64_t>(client.bottom / control.line_height + 1));
  std::vector<uint8_t> bytes(static_cast<size_t>(lines * kHexLineBytes));
  const size_t got = content.file->ReadAt(first * kHexLineBytes, bytes.data(), bytes.size());
  // The parent says why, once the paint is over; the failure sticks, so it is told once.
  if (content.file->ReadError().Failed() && !control.read_failure_told) {
    control.read_failure_told = true;
    PostMessageW(GetParent(window), WM_COMMAND,
                 MAKEWPARAM(GetDlgCtrlID(window), kHexViewReadFailed),
                 reinterpret_cast<LPARAM>(window));
  }
  const ByteRun selection = view.Selection();
  HGDIOBJ before = SelectObject(dc, control.font);
  for (size_t line = 0; line * kHexLineBytes < got; ++line) {
    const int y = static_cast<int>(line) * control.line_height;
    const uint64_t at = (first + line) * kHexLineBytes;
    std::string offset;
    orv::AppendOffsetDigits(offset, at, true);
    DrawRun(dc, control, 1, y, Widen(offset), ColoursOf(Look::kPlain, focused));
    const size_t count = std::min<size_t>(kHexLineBytes, got - line * kHexLineBytes);
    const auto look_of = [&](size_t i) {
      const uint64_t byte = at + i;
      return selection.Holds(byte)           ? Look::kSelected
             : content.highlight.Holds(byte) ? Look::kHighlighted
                                             : Look::kPlain;
    };
    // Runs of bytes that look the same, each in one call for the hex and one for the text;
    // the space after a byte takes its colours while the next byte looks the same.
    for (size_t i = 0; i < count;) {
      const Look look = look_of(i);
      size_t end = i + 1;
      while (end < count && look_of(end) == look) ++end;
      std::string hex, text;
      for (size_t k = i; k < end; ++k) {
        orv::AppendByteDigits(hex, bytes[line * kHexLineBytes + k], true);
        if (k + 1 < end) hex += k == 7 ? "  " : " ";
        text += orv::ByteChar(bytes[line * kHexLineBytes + k]);
      }
      const Colours colours = ColoursOf(look, focused);
      DrawRun(dc, control, columns.Byte(i), y, Widen(hex), colours);
      DrawRun(dc, control, columns.Text() + static_cast<int>(i), y, Widen(text), colours);
      i = end;
    }
    // The caret: a frame around its byte in both columns.
    const uint64_t caret = view.Caret();
    if (caret >= at && caret < at + count) {
      const auto i = static_cast<size_t>(caret - at);
      HBRUSH frame = GetSysColorBrush(focused ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
      for (const auto& [column, width] :
           {std::pair<int, int>{columns.Byte(i), 2},
            std::pair<int, int>{columns.Text() + static_cast<int>(i), 1}}) {
        RECT box{column * control.char_width - 1, y, (column + width) * control.char_width + 1,
                 y + control.line_height};
        FrameRect(dc, &box, frame);
      }
    }
  }
  SelectObject(dc, before);
}

void OnPaint(HWND window, Control& control) {
  if (control.font == nullptr) MakeFont(window, control, nullptr);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client{};
  GetClientRect(window, &client);
  // Drawn off screen first, so that scrolling never flickers.
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap =
      CreateCompatibleBitmap(dc, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
  HGDIOBJ before = SelectObject(memory, bitmap);
  PaintLines(window, memory, control, client);
  BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  SelectObject(memory, before);
  DeleteObject(bitmap);
  DeleteDC(memory);
  EndPaint(window, &paint);
}

// The byte under a point of the client area: in the hex column or the text column, else
// the nearest byte of its line.
uint64_t ByteAt(const Control& control, const HexViewModel& view, int x, int y) {
  const Columns columns = ColumnsOf(view);
  const int column = x / control.char_width;
  size_t index = 0;
  if (column >= columns.Text()) {
    index = static_cast<size_t>(std::min<int>(column - columns.Text(), kHexLineBytes - 1));
  } else {
    for (size_t i = 0; i < kHexLineBytes; ++i) {
      if (column >= columns.Byte(i)) index = i;
    }
  }
  // Above the first line shown, a drag reaches the lines before it.
  const int line = y >= 0 ? y / control.line_height : (y + 1) / control.line_height - 1;
  const uint64_t top = view.TopLine();
  const uint64_t at = line >= 0 ? top + static_cast<uint64_t>(line)
                                : top - std::min<uint64_t>(top, static_cast<uint64_t>(-line));
  return at * kHexLineBytes + index;
}

void OnVScroll(HWND window, HexViewModel& view, int request) {
  switch (request) {
    case SB_LINEUP:
      view.ScrollBy(-1);
      break;
    case SB_LINEDOWN:
      view.ScrollBy(1);
      break;
    case SB_PAGEUP:
      view.ScrollBy(-static_cast<int64_t>(view.PageLines()));
      break;
    case SB_PAGEDOWN:
      view.ScrollBy(static_cast<int64_t>(view.PageLines()));
      break;
    case SB_TOP:
      view.ScrollTo(0);
      break;
    case SB_BOTTOM:
      view.ScrollTo(view.LastTopLine());
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // The message's own position has 16 bits; the bar's has all 32.
      SCROLLINFO bar{};
      bar.cbSize = sizeof bar;
      bar.fMask = SIF_TRACKPOS;
      GetScrollInfo(window, SB_VERT, &bar);
      view.ScrollToPosition(static_cast<uint64_t>(std::max(bar.nTrackPos, 0)));
      break;
    }
    default:
      return;
  }
  RefreshHexView(window);
}

bool Pressed(int key) {
  return (GetKeyState(key) & 0x8000) != 0;
}

bool OnKeyDown(HWND window, HexViewModel& view, WPARAM key) {
  const bool control_key = Pressed(VK_CONTROL);
  const bool shift = Pressed(VK_SHIFT);
  if (control_key && (key == 'G' || key == 'C')) {
    SendMessageW(GetParent(window), WM_COMMAND,
                 MAKEWPARAM(GetDlgCtrlID(window), key == 'G' ? kHexViewGoTo : kHexViewCopy),
                 reinterpret_cast<LPARAM>(window));
    return true;
  }
  if (control_key && key == 'A') {
    view.Select({0, view.FileSize()});
    Moved(window);
    return true;
  }
  Step step;
  switch (key) {
    case VK_LEFT:
      step = Step::kLeft;
      break;
    case VK_RIGHT:
      step = Step::kRight;
      break;
    case VK_UP:
      step = Step::kUp;
      break;
    case VK_DOWN:
      step = Step::kDown;
      break;
    case VK_PRIOR:
      step = Step::kPageUp;
      break;
    case VK_NEXT:
      step = Step::kPageDown;
      break;
    case VK_HOME:
      step = control_key ? Step::kFileStart : Step::kLineStart;
      break;
    case VK_END:
      step = control_key ? Step::kFileEnd : Step::kLineEnd;
      break;
    default:
      return false;
  }
  view.Move(step, shift);
  Moved(window);
  return true;
}

LRESULT CALLBACK HexViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Control* control = ControlOf(window);
  if (message == WM_NCCREATE) {
    control = new Control;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
  } else if (message == WM_NCDESTROY) {
    if (control != nullptr) {
      DeleteObject(control->font);
      delete control;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (control == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  HexViewContent* content = control->content;
  switch (message) {
    case WM_SETFONT:
      MakeFont(window, *control, reinterpret_cast<HFONT>(wparam));
      if (content != nullptr) RefreshHexView(window);
      return 0;
    case WM_PAINT:
      OnPaint(window, *control);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      if (content != nullptr) RefreshHexView(window);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_VSCROLL:
      if (content != nullptr) OnVScroll(window, content->view, LOWORD(wparam));
      return 0;
    case WM_MOUSEWHEEL:
      if (content != nullptr) {
        content->view.ScrollBy(-3 * GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA);
        RefreshHexView(window);
      }
      return 0;
    case WM_KEYDOWN:
      if (content != nullptr && OnKeyDown(window, content->view, wparam)) return 0;
      break;
    case WM_LBUTTONDOWN:
      SetFocus(window);
      if (content != nullptr && content->view.FileSize() > 0) {
        content->view.SetCaret(
            ByteAt(*control, content->view, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)),
            (wparam & MK_SHIFT) != 0);
        control->selecting = true;
        SetCapture(window);
        Moved(window);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (control->selecting && content != nullptr) {
        content->view.SetCaret(
            ByteAt(*control, content->view, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)), true);
        Moved(window);
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (control->selecting) {
        control->selecting = false;
        if (message == WM_LBUTTONUP) ReleaseCapture();
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void RegisterHexViewClass() {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.style = CS_DBLCLKS;
  type.lpfnWndProc = HexViewProc;
  type.hInstance = Instance;
  type.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  type.lpszClassName = kHexViewClass;
  RegisterClassExW(&type);
}

void SetHexViewContent(HWND control, HexViewContent* content) {
  if (Control* c = ControlOf(control)) c->content = content;
  RefreshHexView(control);
}

void RefreshHexView(HWND window) {
  Control* control = ControlOf(window);
  if (control == nullptr) return;
  if (control->font == nullptr) MakeFont(window, *control, nullptr);
  if (control->content != nullptr) {
    control->content->view.SetPageLines(PageLinesOf(window, *control));
    UpdateScrollBar(window, *control, control->content->view);
  }
  InvalidateRect(window, nullptr, FALSE);
}

int HexViewWidth(HWND window) {
  Control* control = ControlOf(window);
  if (control == nullptr) return 0;
  if (control->font == nullptr) MakeFont(window, *control, nullptr);
  const Columns columns =
      control->content != nullptr ? ColumnsOf(control->content->view) : Columns{8};
  // The text column and a character's margin after it.
  RECT frame{0, 0, (columns.Text() + static_cast<int>(kHexLineBytes) + 2) * control->char_width, 0};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
  return frame.right - frame.left;
}
