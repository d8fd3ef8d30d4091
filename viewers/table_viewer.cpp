#include "viewers/table_viewer.h"

#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/list_view.h"
#include "ui/shared_state.h"
#include "ui/wide.h"
#include "ui/window_layout.h"

namespace {

// What a window is made with.
struct TableWindowParameter {
  int list;
  const orv::TableEntry* table;
};

// The list of the window that is open; one runs at a time.
VirtualList table_list;

INT_PTR OnInitDialog(HWND window, const TableWindowParameter& parameter) {
  const orv::TableEntry& table = *parameter.table;
  if (table.window.title != nullptr) SetWindowTextW(window, ToWide(table.window.title).c_str());
  if (!table_list.SetUp(GetDlgItem(window, parameter.list), table.columns.specs,
                        table.columns.count)) {
    return FALSE;
  }
  const Anchor anchors[] = {{parameter.list, 0, 0, 1, 1}};
  AnchorControls(window, anchors);
  // Read afresh from the open file at every opening, as every viewer reads.
  if (FileIsOpen()) RunFill(window, [&table] { FillList(table_list, table.listing.rows); });
  return TRUE;
}

INT_PTR CALLBACK TableWindowProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window, *reinterpret_cast<const TableWindowParameter*>(lparam));
    case WM_CLOSE:
      // The rows go with the window.
      table_list.Clear();
      EndDialog(window, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

void ShowTableOfKey(HWND owner, int dialog, int list, const char* key) {
  if (const orv::TableEntry* table = orv::TableOfKey(key))
    ShowTableWindow(owner, dialog, list, *table);
}

}  // namespace

void ShowTableWindow(HWND owner, int dialog, int list, const orv::TableEntry& table) {
  const TableWindowParameter parameter = {list, &table};
  DialogBoxParamW(Instance, MAKEINTRESOURCEW(dialog), owner, TableWindowProc,
                  reinterpret_cast<LPARAM>(&parameter));
}

void ShowTableViewer(HWND owner, const orv::TableEntry& table) {
  ShowTableWindow(owner, IDD_TABLE_VIEWER, IDC_TABLE_LIST, table);
}

void ShowSectionTable(HWND owner) {
  ShowTableOfKey(owner, IDD_SECTION_VIEWER, IDC_SECTION_LIST, "sections");
}

void ShowFileHeader(HWND owner) {
  ShowTableOfKey(owner, IDD_FILE_HEADER_VIEWER, IDC_FILE_HEADER_LIST, "file_header");
}
