// What a list does with its rows besides showing them: copying, selecting, its context
// menu, and saving the rows shown to a file.
#include <windows.h>

#include <commdlg.h>

#include <cwctype>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/win32_output_file.h"
#include "image/messages.h"
#include "ui/clipboard.h"
#include "ui/list_view.h"
#include "ui/wide.h"

namespace {

// The context menu's commands; a window's own for the row follow from kFirstRowCommand.
enum MenuCommand : UINT {
  kCopyCell = 1,
  kCopyRows,
  kSelectAll,
  kSaveAs,
  kFirstRowCommand = 100,
};

struct FormatChoice {
  orv::SaveFormat format;
  const wchar_t* extension;
};
// In the order of the save dialog's filter.
constexpr FormatChoice kFormats[] = {
    {orv::SaveFormat::kTsv, L".tsv"},
    {orv::SaveFormat::kCsv, L".csv"},
    {orv::SaveFormat::kJson, L".json"},
};
constexpr wchar_t kFormatFilter[] =
    L"制表符分隔的文本 (*.tsv)\0*.tsv\0CSV (*.csv)\0*.csv\0JSON (*.json)\0*.json\0";

// The rows' text on its way into a file written whole or not at all, in blocks.
class OutputFileBuffer final : public std::streambuf {
 public:
  OutputFileBuffer(Win32OutputFile& file, orv::FileError& error)
      : file_(file), error_(error), bytes_(64 * 1024) {
    setp(bytes_.data(), bytes_.data() + bytes_.size());
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    const auto* data = reinterpret_cast<const unsigned char*>(pbase());
    const auto size = static_cast<size_t>(pptr() - pbase());
    setp(bytes_.data(), bytes_.data() + bytes_.size());
    return !error_.Failed() && file_.Write(data, size, error_);
  }

  Win32OutputFile& file_;
  orv::FileError& error_;
  std::vector<char> bytes_;
};

bool EndsWith(const std::wstring& path, const wchar_t* ending) {
  const size_t length = std::wcslen(ending);
  return path.size() >= length && _wcsicmp(path.c_str() + path.size() - length, ending) == 0;
}

// The name that the save dialog offers: the window's caption, without what a file name
// cannot hold.
std::wstring OfferedName(HWND window) {
  wchar_t caption[MAX_PATH] = {};
  GetWindowTextW(window, caption, MAX_PATH - 8);
  std::wstring name = caption;
  for (wchar_t& c : name) {
    if (c < L' ' || std::wcschr(L"\\/:*?\"<>|", c) != nullptr) c = L'_';
  }
  return name.empty() ? L"rows" : name;
}

}  // namespace

int ChooseMenuCommand(HMENU menu, HWND owner, POINT at) {
  return TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, owner,
                        nullptr);
}

decltype(&ChooseMenuCommand) ChooseFromMenu = ChooseMenuCommand;

void VirtualList::CopySelectedRows() const {
  // The column headers, then each selected row: cells split by tabs, lines by CR LF.
  std::wstring text;
  auto add_line = [&text](auto cell_of, size_t count) {
    for (size_t column = 0; column < count; ++column) {
      if (column > 0) text += L'\t';
      const auto cell = cell_of(column);
      text.append(cell.begin(), cell.end());
    }
    text += L"\r\n";
  };
  add_line([this](size_t column) -> const std::u16string& { return headers_[column]; },
           headers_.size());
  for (LRESULT index = SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
       index >= 0;
       index = SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(index), LVNI_SELECTED)) {
    const uint64_t row = RowAt(static_cast<int>(index));
    add_line([this, row](size_t column) { return table_->Cell(row, column); }, headers_.size());
  }
  CopyTextToClipboard(window_, text);
}

void VirtualList::SelectAll() const {
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED;
  state.state = LVIS_SELECTED;
  SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
}

void VirtualList::ShowMenu(LPARAM where) {
  POINT point = {static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
  int index = -1, column = -1;
  if (where == -1) {
    // From the keyboard: the focused row, its first cell.
    index = static_cast<int>(
        SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    RECT rect = {LVIR_LABEL, 0, 0, 0};
    if (index >= 0 && SendMessageW(list_, LVM_GETITEMRECT, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(&rect))) {
      point = {rect.left, rect.bottom};
      column = 0;
    } else {
      point = {0, 0};
    }
    ClientToScreen(list_, &point);
  } else {
    LVHITTESTINFO hit{};
    hit.pt = point;
    ScreenToClient(list_, &hit.pt);
    if (SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)) >= 0) {
      index = hit.iItem;
      column = hit.iSubItem;
    }
  }
  const uint64_t row = RowAt(index);
  const bool any_selected = SendMessageW(list_, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
  HMENU menu = CreatePopupMenu();
  const auto grey = [](bool enabled) -> UINT {
    return enabled ? MF_STRING : MF_STRING | MF_GRAYED;
  };
  AppendMenuW(menu, grey(row != UINT64_MAX && column >= 0), kCopyCell, L"复制单元格(&C)");
  AppendMenuW(menu, grey(any_selected), kCopyRows, L"复制行(&R)");
  AppendMenuW(menu, grey(order_.Shown() > 0), kSelectAll, L"全选(&A)");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kSaveAs, L"另存为(&S)...");
  std::vector<RowCommand> own;
  if (row_commands_ && row != UINT64_MAX) own = row_commands_(row);
  if (!own.empty()) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  for (size_t i = 0; i < own.size(); ++i) {
    AppendMenuW(menu, MF_STRING, kFirstRowCommand + i, own[i].text.c_str());
  }
  const auto chosen = static_cast<UINT>(ChooseFromMenu(menu, list_, point));
  DestroyMenu(menu);
  switch (chosen) {
    case kCopyCell: {
      const orv::CellView cell = table_->Cell(row, static_cast<size_t>(column));
      CopyTextToClipboard(window_, std::wstring(cell.begin(), cell.end()));
      break;
    }
    case kCopyRows:
      CopySelectedRows();
      break;
    case kSelectAll:
      SelectAll();
      break;
    case kSaveAs:
      Save();
      break;
    default:
      if (chosen >= kFirstRowCommand && chosen - kFirstRowCommand < own.size()) {
        own[chosen - kFirstRowCommand].run();
      }
      break;
  }
}

void VirtualList::Save() {
  std::wstring path = OfferedName(window_);
  path.resize(MAX_PATH);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.lpstrFilter = kFormatFilter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrDefExt = L"tsv";
  // The save reports its own failure, with its reason, and leaves no file behind.
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
                 OFN_NOTESTFILECREATE;
  if (!GetSaveFileNameW(&dialog)) return;
  path.resize(std::wcslen(path.c_str()));
  // The name's own ending chooses the form; without one of them, the dialog's choice.
  orv::SaveFormat format = kFormats[0].format;
  if (dialog.nFilterIndex >= 1 && dialog.nFilterIndex <= std::size(kFormats)) {
    format = kFormats[dialog.nFilterIndex - 1].format;
  }
  for (const FormatChoice& choice : kFormats) {
    if (EndsWith(path, choice.extension)) format = choice.format;
  }
  // The rows go to a file beside the chosen one, which takes its name once they are all
  // written: a save that fails leaves no half file, and the file it would replace as it was.
  HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  Win32OutputFile file;
  orv::FileError error;
  if (file.Create(path, error)) {
    OutputFileBuffer buffer(file, error);
    std::ostream out(&buffer);
    orv::SaveRows(format, *table_, order_, {&headers_, kept_cells_}, out);
    out.flush();
    if (out && !error.Failed()) file.Commit(error);
  }
  SetCursor(cursor);
  if (error.Failed()) {
    const std::wstring text = L"无法写入选定的文件！(" + ToWide(error.system_reason) + L")";
    MessageBoxW(window_, text.c_str(), ToWide(orv::kNoticeCaption).c_str(), MB_ICONWARNING | MB_OK);
  }
}
