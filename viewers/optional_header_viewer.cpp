#include "viewers/optional_header_viewer.h"

#include <commctrl.h>

#include <string>

#include "image/pe_format.h"
#include "listings/file_map/byte_targets.h"
#include "listings/header_listing.h"
#include "listings/table_registry.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/image_title.h"
#include "ui/list_view.h"
#include "ui/modal_window.h"
#include "ui/shared_state.h"
#include "ui/wide.h"
#include "ui/window_layout.h"
#include "viewers/export_viewer.h"
#include "viewers/hex_viewer.h"
#include "viewers/import_viewer.h"
#include "viewers/resource_viewer.h"
#include "viewers/table_viewer.h"

namespace {

// The fields (1054) and the data directories (1055).
VirtualList field_list;
VirtualList directory_list;

// The tables that have a window of their own, by the directory entry that holds them.
struct OwnWindow {
  int directory;
  int dialog;
  DLGPROC procedure;
  const wchar_t* caption;
};
constexpr OwnWindow kOwnWindows[] = {
    {orv::kDirectoryExport, IDD_EXPORT_VIEWER, ExportViewerProc, L"输出表查看器"},
    {orv::kDirectoryImport, IDD_IMPORT_VIEWER, ImportViewerProc, L"输入表查看器"},
    {orv::kDirectoryResource, IDD_RESOURCE_VIEWER, ResourceViewerProc, L"资源查看器"},
};

const OwnWindow* OwnWindowOf(int entry) {
  for (const OwnWindow& own : kOwnWindows) {
    if (own.directory == entry) return &own;
  }
  return nullptr;
}

// The generic table window's table of entry `entry`, when it has one.
const orv::TableEntry* GenericTableOf(int entry) {
  const orv::TableEntry* table = orv::TableOfDirectory(entry);
  return table != nullptr && table->window.title != nullptr ? table : nullptr;
}

FindBytes DirectoryBytesOf(int entry) {
  return [entry](orv::ImageContext& image) { return orv::DirectoryBytes(image, entry); };
}

// Over this window, the window of the table that entry `entry` holds: its own, or the
// generic table window; for an entry that holds no table of the registry, its bytes in the
// hex view, where the file holds them.
void OpenEntry(HWND window, int entry) {
  if (const OwnWindow* own = OwnWindowOf(entry)) {
    RunModalWindow(window, own->dialog, own->procedure);
  } else if (const orv::TableEntry* table = GenericTableOf(entry)) {
    ShowTableViewer(window, *table);
  } else {
    OpenHexViewerAt(window, DirectoryBytesOf(entry));
  }
}

// The status line under the directories says what a double-click or Enter on the focused
// row does: which table it opens, or that the entry has none, so that a row without one is
// not silent.
void ShowWhatRowOpens(HWND window) {
  const uint64_t row = directory_list.RowAt(static_cast<int>(SendMessageW(
      directory_list.Window(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
  std::wstring text;
  if (row < orv::kDataDirectoryCount && FileIsOpen()) {
    const int entry = static_cast<int>(row);
    text = ToWide(orv::kDirectoryNames[static_cast<size_t>(entry)]) + L"：";
    if (const OwnWindow* own = OwnWindowOf(entry)) {
      text += L"双击或按 Enter 打开" + std::wstring(own->caption);
    } else if (const orv::TableEntry* table = GenericTableOf(entry)) {
      text += L"双击或按 Enter 打开" + ToWide(table->window.title);
    } else {
      ImageSession session;
      text += orv::DirectoryBytes(session.Image(), entry)
                  ? L"没有表；双击或按 Enter 在十六进制中查看它的字节"
                  : L"没有表，文件中也没有它的字节";
    }
  }
  SetDlgItemTextW(window, IDC_DIRECTORY_STATUS, text.c_str());
}

// Read afresh from the open file at every opening, as every viewer reads.
void ListHeader() {
  ImageSession session;
  FillList(session, field_list, orv::ListOptionalHeader);
  FillList(session, directory_list, orv::ListDataDirectories);
}

INT_PTR OnInitDialog(HWND window) {
  TitleWithOpenImage(window);
  if (!field_list.SetUp(GetDlgItem(window, IDC_OPTIONAL_HEADER_LIST),
                        orv::kOptionalHeaderColumns) ||
      !directory_list.SetUp(GetDlgItem(window, IDC_DIRECTORY_LIST), orv::kDirectoryColumns)) {
    return FALSE;
  }
  // Row i of the directories is entry i, wherever the sort shows it.
  directory_list.SetRowOpener([window](uint64_t row) { OpenEntry(window, static_cast<int>(row)); });
  directory_list.SetRowCommands([window](uint64_t row) {
    std::vector<VirtualList::RowCommand> commands;
    AddHexViewCommand(commands, window, kHexViewCommandText,
                      DirectoryBytesOf(static_cast<int>(row)));
    return commands;
  });
  // The fields, of which there are more, take the larger share of what the window gains;
  // the directories' heading stays over their list, the status line under it.
  const Anchor anchors[] = {
      {IDC_OPTIONAL_HEADER_LIST, 0, 0, 1, 0.6f},
      {IDC_DIRECTORY_HEADING, 0, 0.6f, 0, 0.6f},
      {IDC_DIRECTORY_LIST, 0, 0.6f, 1, 1},
      {IDC_DIRECTORY_STATUS, 0, 1, 1, 1},
  };
  AnchorControls(window, anchors);
  if (FileIsOpen()) RunFill(window, ListHeader);
  return TRUE;
}

INT_PTR OnNotify(HWND window, const NMHDR& header) {
  if (header.idFrom == IDC_DIRECTORY_LIST && header.code == LVN_ITEMCHANGED &&
      (reinterpret_cast<const NMLISTVIEW&>(header).uChanged & LVIF_STATE) != 0) {
    RunFill(window, [window] { ShowWhatRowOpens(window); });
  }
  return FALSE;
}

}  // namespace

INT_PTR CALLBACK OptionalHeaderViewerProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_NOTIFY:
      return OnNotify(window, *reinterpret_cast<const NMHDR*>(lparam));
    case WM_CLOSE:
      // The rows go with the window.
      field_list.Clear();
      directory_list.Clear();
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
