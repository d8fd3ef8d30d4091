/*
 * Shows a registry table in a modal dialog: the entry's address travels through the creation
 * parameter to the initialisation message, which takes title, columns and row source from it. One
 * file-level list holds the rows until closing clears it.
 */
#include "viewers/table_viewer.h"

#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/list_view.h"
#include "ui/shared_state.h"
#include "ui/wide.h"

namespace {

// The window's list (1057).
VirtualList table_list;

INT_PTR OnInitDialog(HWND window, const orv::TableEntry& table) {
  SetWindowTextW(window, ToWide(table.window.title).c_str());
  if (!table_list.SetUp(GetDlgItem(window, IDC_TABLE_LIST), table.columns.specs,
                        table.columns.count)) {
    return FALSE;
  }
  // Read afresh from the open file at every opening, as every viewer reads.
  if (FileIsOpen()) RunFill(window, [&table] { FillList(table_list, table.listing.rows); });
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK TableViewerProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      // Here lparam is the entry's address; in WM_NOTIFY it points to the notification header
      // instead.
      return OnInitDialog(window, *reinterpret_cast<const orv::TableEntry*>(lparam));
    case WM_NOTIFY:
      return table_list.OnNotify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_CLOSE:
      // The rows go with the window.
      table_list.Clear();
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

void ShowTableViewer(HWND owner, const orv::TableEntry& table) {
  // DialogBoxParamW returns only after the dialog has ended, so the entry has to outlive just this
  // call.
  DialogBoxParamW(Instance, MAKEINTRESOURCEW(IDD_TABLE_VIEWER), owner, TableViewerProc,
                  reinterpret_cast<LPARAM>(&table));
}
