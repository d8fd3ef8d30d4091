#include "viewers/optional_header_viewer.h"

#include <commctrl.h>

#include "image/pe_format.h"
#include "listings/header_listing.h"
#include "listings/table_registry.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/list_view.h"
#include "ui/shared_state.h"
#include "ui/window_layout.h"
#include "viewers/export_viewer.h"
#include "viewers/import_viewer.h"
#include "viewers/resource_viewer.h"
#include "viewers/table_viewer.h"

namespace {

// The fields (1054) and the data directories (1055).
VirtualList field_list;
VirtualList directory_list;

// Read afresh from the open file at every opening, as every viewer reads.
void ListHeader() {
  ImageSession session;
  FillList(session, field_list, orv::ListOptionalHeader);
  FillList(session, directory_list, orv::ListDataDirectories);
}

INT_PTR OnInitDialog(HWND window) {
  if (!field_list.SetUp(GetDlgItem(window, IDC_OPTIONAL_HEADER_LIST),
                        orv::kOptionalHeaderColumns) ||
      !directory_list.SetUp(GetDlgItem(window, IDC_DIRECTORY_LIST), orv::kDirectoryColumns)) {
    return FALSE;
  }
  // The fields, of which there are more, take the larger share of what the window gains;
  // the directories' heading stays over their list.
  const Anchor anchors[] = {
      {IDC_OPTIONAL_HEADER_LIST, 0, 0, 1, 0.6f},
      {IDC_DIRECTORY_HEADING, 0, 0.6f, 0, 0.6f},
      {IDC_DIRECTORY_LIST, 0, 0.6f, 1, 1},
  };
  AnchorControls(window, anchors);
  if (FileIsOpen()) RunFill(window, ListHeader);
  return TRUE;
}

// The tables that have a window of their own, by the directory entry that holds them.
struct OwnWindow {
  int directory;
  int dialog;
  DLGPROC procedure;
};
constexpr OwnWindow kOwnWindows[] = {
    {orv::kDirectoryExport, IDD_EXPORT_VIEWER, ExportViewerProc},
    {orv::kDirectoryImport, IDD_IMPORT_VIEWER, ImportViewerProc},
    {orv::kDirectoryResource, IDD_RESOURCE_VIEWER, ResourceViewerProc},
};

// Over this window, the window of the table that entry `row` holds: its own, or the
// generic table window; nothing for an entry that holds no table of the registry.
void OpenTableOf(HWND window, int row) {
  for (const OwnWindow& own : kOwnWindows) {
    if (own.directory == row) {
      DialogBoxParamW(Instance, MAKEINTRESOURCEW(own.dialog), window, own.procedure, 0);
      return;
    }
  }
  const orv::TableEntry* table = orv::TableOfDirectory(row);
  if (table != nullptr && table->window.title != nullptr) ShowTableViewer(window, *table);
}

// A double-click on a directory's row opens the window of its table; row i of the table is
// entry i, wherever the sort shows it.
INT_PTR OnNotify(HWND window, const NMHDR& header) {
  if (header.code != static_cast<UINT>(NM_DBLCLK) || header.idFrom != IDC_DIRECTORY_LIST) {
    return FALSE;
  }
  const uint64_t row = directory_list.RowAt(reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
  if (row != UINT64_MAX) OpenTableOf(window, static_cast<int>(row));
  return TRUE;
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
