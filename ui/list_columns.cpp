// A list's column widths, and the tooltip of a cell that its column cuts.
#include <algorithm>
#include <string>

#include "ui/list_view.h"

namespace {

// No column grows past this many pixels: a cell wider shows in the tooltip.
constexpr int kMaxFittedWidth = 600;
// What the list adds to a text's width on both sides of a cell (a little more in the
// first column, whose text is indented), and of a header, which also leaves room for the
// sort's arrow, so that a sort cuts no header.
constexpr int kCellPadding = 16;
constexpr int kFirstCellPadding = 20;
constexpr int kHeaderPadding = 16;

int CellPadding(int column) {
  return column == 0 ? kFirstCellPadding : kCellPadding;
}
constexpr char16_t kArrowRoom[] = u" ▼";

// Text widths in a list's font, on one device context for all the cells of a fit: the
// list's own measure takes a context for each text, which cost more than the fill.
class TextMeasure {
 public:
  explicit TextMeasure(HWND list)
      : list_(list),
        dc_(GetDC(list)),
        font_(SelectObject(dc_, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)))) {}
  ~TextMeasure() {
    SelectObject(dc_, font_);
    ReleaseDC(list_, dc_);
  }
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;

  int Width(std::u16string_view text) {
    buffer_.assign(text.begin(), text.end());
    SIZE size{};
    GetTextExtentPoint32W(dc_, buffer_.data(), static_cast<int>(buffer_.size()), &size);
    return size.cx;
  }

 private:
  HWND list_;
  HDC dc_;
  HGDIOBJ font_;
  std::wstring buffer_;
};

}  // namespace

int VirtualList::TextWidth(std::wstring_view text) const {
  const std::wstring terminated(text);
  return static_cast<int>(
      SendMessageW(list_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(terminated.c_str())));
}

std::wstring VirtualList::CellText(int index, int column) const {
  const uint64_t row = RowAt(index);
  if (row == UINT64_MAX || column < 0) return {};
  const orv::CellView cell = table_->Cell(row, static_cast<size_t>(column));
  return std::wstring(cell.begin(), cell.end());
}

void VirtualList::FitColumns(int only) const {
  if (list_ == nullptr) return;
  TextMeasure measure(list_);
  const uint64_t shown = order_.Shown();
  const auto top = static_cast<uint64_t>(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0));
  const auto page = static_cast<uint64_t>(SendMessageW(list_, LVM_GETCOUNTPERPAGE, 0, 0));
  bool redraw_held = false;
  for (int column = 0; column < static_cast<int>(headers_.size()); ++column) {
    if (only >= 0 && column != only) continue;
    int width = measure.Width(headers_[static_cast<size_t>(column)] + kArrowRoom) + kHeaderPadding;
    const auto fit = [&](uint64_t index) {
      if (width >= kMaxFittedWidth) return;
      const orv::CellView cell = table_->Cell(order_.RowAt(index), static_cast<size_t>(column));
      width = std::max(width, measure.Width(cell) + CellPadding(column));
    };
    for (uint64_t index = 0; index < std::min(shown, kFittedRows); ++index) fit(index);
    // As many more spread over the rest, for a table whose later rows are of another kind,
    // and the rows in view.
    if (shown > kFittedRows) {
      const uint64_t step = std::max<uint64_t>(1, (shown - kFittedRows) / kFittedRows);
      for (uint64_t index = kFittedRows; index < shown; index += step) fit(index);
      fit(shown - 1);
    }
    for (uint64_t index = top; index < std::min(shown, top + page + 1); ++index) fit(index);
    // A width set costs the list a layout of its own: only those that change.
    width = std::min(width, kMaxFittedWidth);
    if (SendMessageW(list_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0) != width) {
      if (!redraw_held) SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
      redraw_held = true;
      SendMessageW(list_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0));
    }
  }
  if (redraw_held) {
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list_, nullptr, TRUE);
  }
}

bool VirtualList::CellIsCut(int index, int column) const {
  const std::wstring text = CellText(index, column);
  if (text.empty()) return false;
  // What of the column the list shows: a column that fits its cells still cuts them where
  // the list's edge, or a scroll to the side, hides part of it.
  HWND header = reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETHEADER, 0, 0));
  RECT cell{}, client{};
  if (!SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column),
                    reinterpret_cast<LPARAM>(&cell)))
    return false;
  MapWindowPoints(header, list_, reinterpret_cast<POINT*>(&cell), 2);
  GetClientRect(list_, &client);
  const LONG shown = std::min(cell.right, client.right) - std::max(cell.left, client.left);
  return TextWidth(text) + CellPadding(column) > shown;
}

void VirtualList::MakeTip() {
  // Made when the mouse first comes over the list: a window fewer to open with it.
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window_, GWLP_HINSTANCE));
  tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                         WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance, nullptr);
  TOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_SUBCLASS | TTF_TRANSPARENT;
  tool.hwnd = list_;
  tool.uId = 1;
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  GetClientRect(list_, &tool.rect);
  SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  RECT width = {0, 0, 400, 0};
  MapDialogRect(window_, &width);
  SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, width.right);
}

void VirtualList::TrackTip(LPARAM point) {
  if (tip_ == nullptr) MakeTip();
  LVHITTESTINFO hit{};
  hit.pt = {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
  if (SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)) < 0) {
    hit.iItem = hit.iSubItem = -1;
  }
  if (hit.iItem == tip_row_ && hit.iSubItem == tip_column_) return;
  tip_row_ = hit.iItem;
  tip_column_ = hit.iSubItem;
  // The tooltip asks for the new cell's text when it shows again.
  SendMessageW(tip_, TTM_POP, 0, 0);
}

const wchar_t* VirtualList::TipText() {
  tip_text_.clear();
  if (CellIsCut(tip_row_, tip_column_)) tip_text_ = CellText(tip_row_, tip_column_);
  return tip_text_.c_str();
}
