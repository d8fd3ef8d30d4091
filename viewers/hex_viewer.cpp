#include "viewers/hex_viewer.h"

#include <commdlg.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "base/win32_output_file.h"
#include "image/block_read.h"
#include "image/hex_lines.h"
#include "image/image_context.h"
#include "image/messages.h"
#include "image/text.h"
#include "image/win32_file_reader.h"
#include "listings/file_map/file_map.h"
#include "listings/file_map/hex_view_model.h"
#include "res/resource.h"
#include "ui/clipboard.h"
#include "ui/current_image.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/image_title.h"
#include "ui/modal_window.h"
#include "ui/shared_state.h"
#include "ui/wide.h"
#include "ui/window_layout.h"
#include "viewers/hex_view_control.h"

namespace {

// A selection copied as text holds at most this many bytes: three characters each.
constexpr uint64_t kMaxCopiedBytes = 1024 * 1024;
// The address field holds at most this many code units that are read, plus the zero.
constexpr int kTextBuffer = 40;

// Where a row of another window opens the window.
struct Opening {
  uint64_t offset;
  uint64_t length;
  std::u16string_view name;
};

// The open file as the window reads it for its whole life: the bytes as they show, its map
// and its translations. The file cannot change under a modal window.
struct HexWindow {
  HexWindow() : file(source.Reader()), image(file, CurrentImageBase, source.Layout()) {
    orv::BlockCacheReader cached(file);
    orv::ImageContext headers(cached, CurrentImageBase, source.Layout());
    map = orv::BuildFileMap(headers);
    notices = map.Notices();
    content.view = orv::HexViewModel(file.Size());
    content.file = &file;
  }
  // A file, or a module's memory.
  CurrentImageReader source;
  orv::FileReader& file;
  orv::ImageContext image;
  orv::FileMap map;
  uint32_t notices = 0;
  HexViewContent content;
  // The structure the window was opened at, while it is still the selection.
  std::u16string name;
  orv::ByteRun named;
  bool read_error_shown = false;
};

std::unique_ptr<HexWindow> shown;

HWND View(HWND window) {
  return GetDlgItem(window, IDC_HEX_VIEW);
}

void SetText(HWND window, int control, const std::u16string& text) {
  SetDlgItemTextW(window, control, ToWide(text).c_str());
}

// The status lines and the highlighted structure follow the caret.
void ShowWhere(HWND window) {
  if (!shown) return;
  HexViewContent& content = shown->content;
  const uint64_t caret = content.view.Caret();
  const orv::FileMapRow* holder = shown->map.Holder(caret);
  content.highlight =
      holder != nullptr ? orv::ByteRun{holder->start, holder->Size()} : orv::ByteRun{};
  if (content.view.FileSize() == 0) {
    SetText(window, IDC_HEX_STATUS, u"");
    SetText(window, IDC_HEX_SELECTION, u"");
  } else {
    SetText(window, IDC_HEX_STATUS, orv::CaretStatusText(shown->map, shown->image.Map(), caret));
    const orv::ByteRun selection = content.view.Selection();
    const bool named = selection.start == shown->named.start &&
                       selection.length == shown->named.length && !shown->name.empty();
    SetText(window, IDC_HEX_SELECTION, orv::SelectionText(selection, named ? shown->name : u""));
  }
  RefreshHexView(View(window));
  // A read that failed while the lines showed is told once; what was read stays.
  if (!shown->read_error_shown && shown->file.ReadError().Failed()) {
    shown->read_error_shown = true;
    ShowFileFailure(shown->file.ReadError());
  }
}

orv::AddressKind CheckedKind(HWND window) {
  if (IsDlgButtonChecked(window, IDC_HEX_RVA_RADIO) == BST_CHECKED) return orv::AddressKind::kRva;
  if (IsDlgButtonChecked(window, IDC_HEX_VA_RADIO) == BST_CHECKED) return orv::AddressKind::kVa;
  return orv::AddressKind::kOffset;
}

void GoTo(HWND window) {
  if (!shown) return;
  wchar_t text[kTextBuffer] = {};
  GetDlgItemTextW(window, IDC_HEX_ADDRESS, text, kTextBuffer);
  const std::optional<uint64_t> typed = orv::ParseGoToText(FromWide(text));
  if (!typed) {
    MessageBoxW(window, ToWide(orv::kFormatErrorText).c_str(), ToWide(orv::kWarningCaption).c_str(),
                MB_ICONWARNING | MB_OK);
    return;
  }
  const std::optional<uint64_t> offset = orv::GoToOffset(shown->image.Map(), CheckedKind(window),
                                                         *typed, shown->content.view.FileSize());
  if (!offset) {
    ImageSession::ShowOutOfRange(1);
    return;
  }
  shown->content.view.Select({*offset, 1});
  ShowWhere(window);
  SetFocus(View(window));
}

void FocusAddress(HWND window) {
  HWND field = GetDlgItem(window, IDC_HEX_ADDRESS);
  SetFocus(field);
  SendMessageW(field, EM_SETSEL, 0, -1);
}

void Copy(HWND window) {
  if (!shown || shown->content.view.FileSize() == 0) return;
  const orv::ByteRun selection = shown->content.view.Selection();
  if (selection.length > kMaxCopiedBytes) {
    MessageBoxW(window, L"选中的字节超过 1 MiB，不能复制为文本，请用“另存为...”保存",
                ToWide(orv::kNoticeCaption).c_str(), MB_ICONWARNING | MB_OK);
    return;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(selection.length));
  bytes.resize(shown->file.ReadAt(selection.start, bytes.data(), bytes.size()));
  CopyTextToClipboard(window, ToWide(orv::HexBytes(bytes.data(), bytes.size(), u' ')));
}

void SaveSelection(HWND window) {
  if (!shown || shown->content.view.FileSize() == 0) return;
  wchar_t path[MAX_PATH] = L"";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window;
  dialog.lpstrFilter = L"所有文件 (*.*)\0*.*\0";
  dialog.lpstrFile = path;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrDefExt = L"bin";
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog)) return;
  const orv::ByteRun selection = shown->content.view.Selection();
  // The bytes go to a file beside the chosen one, which takes its name once they are all
  // written: a save that fails leaves no half file, and the file it would replace as it was.
  Win32OutputFile out;
  orv::FileError error;
  if (out.Create(path, error)) {
    // A block at a time, so that a selection of any size takes the same memory.
    orv::ReadInBlocks(shown->file, selection.start, selection.length,
                      [&](const uint8_t* data, size_t size) {
                        if (!error.Failed()) out.Write(data, size, error);
                      });
    if (!error.Failed()) out.Commit(error);
  }
  if (error.Failed()) {
    const std::wstring text = L"无法写入选定的文件！(" + ToWide(error.system_reason) + L")";
    MessageBoxW(MainWindow, text.c_str(), ToWide(orv::kNoticeCaption).c_str(),
                MB_ICONWARNING | MB_OK);
  }
  ShowWhere(window);
}

// The window's width at which its lines show whole: a file past 4 GiB has offsets of
// sixteen digits, wider than the template's size shows.
LONG WidthForLines(HWND window) {
  HWND view = View(window);
  if (view == nullptr) return 0;
  RECT frame{}, place{};
  GetWindowRect(window, &frame);
  GetWindowRect(view, &place);
  return (frame.right - frame.left) - (place.right - place.left) + HexViewWidth(view);
}

void Open(HWND window, const Opening* opening) {
  shown = std::make_unique<HexWindow>();
  SetHexViewContent(View(window), &shown->content);
  // The offsets of a file past 4 GiB have sixteen digits: the window widens to show them.
  RECT place{};
  GetWindowRect(window, &place);
  if (place.right - place.left < WidthForLines(window)) {
    SetWindowPos(window, nullptr, 0, 0, WidthForLines(window), place.bottom - place.top,
                 SWP_NOMOVE | SWP_NOZORDER);
  }
  if (opening != nullptr) {
    shown->content.view.Select({opening->offset, opening->length});
    const orv::ByteRun selection = shown->content.view.Selection();
    if (selection.start == opening->offset) {
      shown->name = opening->name;
      shown->named = selection;
    }
  }
  ShowWhere(window);
  orv::ListingResult report;
  report.notices = shown->notices;
  if (report.notices != 0) {
    ImageSession session;
    session.ReportListing(report);
  }
}

INT_PTR OnInitDialog(HWND window, LPARAM lparam) {
  TitleWithOpenImage(window);
  CheckRadioButton(window, IDC_HEX_OFFSET_RADIO, IDC_HEX_VA_RADIO, IDC_HEX_OFFSET_RADIO);
  SendDlgItemMessageW(window, IDC_HEX_ADDRESS, EM_LIMITTEXT, kTextBuffer - 1, 0);
  // The address row keeps to the top, 另存为... to the right edge, the status lines to the
  // bottom, and the bytes take what the window gains.
  const Anchor anchors[] = {
      {IDC_HEX_SAVE, 1, 0, 1, 0},
      {IDC_HEX_VIEW, 0, 0, 1, 1},
      {IDC_HEX_STATUS, 0, 1, 1, 1},
      {IDC_HEX_SELECTION, 0, 1, 1, 1},
  };
  AnchorControls(window, anchors);
  if (FileIsOpen()) {
    RunFill(window, [window, lparam] { Open(window, reinterpret_cast<const Opening*>(lparam)); });
  }
  SetFocus(View(window));
  // The focus is set here, not by the dialog manager.
  return FALSE;
}

INT_PTR OnCommand(HWND window, WPARAM wparam) {
  switch (LOWORD(wparam)) {
    case IDC_HEX_VIEW:
      switch (HIWORD(wparam)) {
        case kHexViewMoved:
          ShowWhere(window);
          break;
        case kHexViewGoTo:
          FocusAddress(window);
          break;
        case kHexViewCopy:
          RunFill(window, [window] { Copy(window); });
          break;
        case kHexViewReadFailed:
          ShowWhere(window);
          break;
        default:
          break;
      }
      return TRUE;
    case IDOK:
      // Enter in the address field goes there; elsewhere it does nothing.
      if (GetFocus() == GetDlgItem(window, IDC_HEX_ADDRESS))
        RunFill(window, [window] { GoTo(window); });
      return TRUE;
    case IDC_HEX_GOTO:
      RunFill(window, [window] { GoTo(window); });
      return TRUE;
    case IDC_HEX_SAVE:
      RunFill(window, [window] { SaveSelection(window); });
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

INT_PTR CALLBACK HexViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window, lparam);
    case WM_COMMAND:
      return OnCommand(window, wparam);
    case WM_GETMINMAXINFO: {
      // No narrower than the template, nor than its lines.
      auto& limits = *reinterpret_cast<MINMAXINFO*>(lparam);
      limits.ptMinTrackSize.x = std::max(limits.ptMinTrackSize.x, WidthForLines(window));
      return TRUE;
    }
    case WM_CLOSE:
      // The file's reader and map go with the window.
      SetHexViewContent(View(window), nullptr);
      shown.reset();
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

void OpenHexViewer(HWND owner, uint64_t offset, uint64_t length, std::u16string_view name) {
  const Opening opening{offset, length, name};
  RunModalWindow(owner, IDD_HEX_VIEWER, HexViewerProc, reinterpret_cast<LPARAM>(&opening));
}

namespace {

std::optional<orv::ByteTarget> FindInOpenImage(const FindBytes& find) {
  if (!FileIsOpen()) return std::nullopt;
  ImageSession session;
  return find(session.Image());
}

}  // namespace

bool OpenHexViewerAt(HWND owner, const FindBytes& find) {
  const std::optional<orv::ByteTarget> target = FindInOpenImage(find);
  if (!target) return false;
  OpenHexViewer(owner, target->offset, target->length, target->name);
  return true;
}

void AddHexViewCommand(std::vector<VirtualList::RowCommand>& commands, HWND owner,
                       std::wstring text, const FindBytes& find) {
  std::optional<orv::ByteTarget> target = FindInOpenImage(find);
  if (!target) return;
  commands.push_back({std::move(text), [owner, bytes = std::move(*target)] {
                        OpenHexViewer(owner, bytes.offset, bytes.length, bytes.name);
                      }});
}
