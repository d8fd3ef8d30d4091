#include "viewers/table_viewer.h"

#include <commctrl.h>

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
  RowOpener open_row;
};

// An open window's list, its own: one table window can open another (the file header
// opens the symbol table).
struct TableWindowState {
  TableWindowParameter parameter;
  VirtualList list;
};

TableWindowState* StateOf(HWND window) {
  return reinterpret_cast<TableWindowState*>(GetWindowLongPtrW(window, DWLP_USER));
}

INT_PTR OnInitDialog(HWND window, const TableWindowParameter& parameter) {
  auto* state = new TableWindowState{parameter, {}};
  SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
  const orv::TableEntry& table = *parameter.table;
  if (table.window.title != nullptr) SetWindowTextW(window, ToWide(table.window.title).c_str());
  if (!state->list.SetUp(GetDlgItem(window, parameter.list), table.columns.specs,
                         table.columns.count)) {
    return FALSE;
  }
  const Anchor anchors[] = {{parameter.list, 0, 0, 1, 1}};
  AnchorControls(window, anchors);
  // Read afresh from the open file at every opening, as every viewer reads.
  if (FileIsOpen())
    RunFill(window, [state] { FillList(state->list, state->parameter.table->listing.rows); });
  return TRUE;
}

INT_PTR OnNotify(HWND window, const NMHDR& header) {
  TableWindowState* state = StateOf(window);
  if (state == nullptr || state->parameter.open_row == nullptr ||
      header.code != static_cast<UINT>(NM_DBLCLK) ||
      header.idFrom != static_cast<UINT_PTR>(state->parameter.list)) {
    return FALSE;
  }
  const uint64_t row = state->list.RowAt(reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
  if (row != UINT64_MAX) state->parameter.open_row(window, state->list.Table().Cell(row, 0));
  return TRUE;
}

INT_PTR CALLBACK TableWindowProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window, *reinterpret_cast<const TableWindowParameter*>(lparam));
    case WM_NOTIFY:
      return OnNotify(window, *reinterpret_cast<const NMHDR*>(lparam));
    case WM_CLOSE:
      EndDialog(window, 0);
      return TRUE;
    case WM_NCDESTROY:
      // The rows go with the window, once its list is gone.
      delete StateOf(window);
      SetWindowLongPtrW(window, DWLP_USER, 0);
      return FALSE;
    default:
      return FALSE;
  }
}

// The file header's rows of the symbol table's place and size open it, as a directory's
// row opens its table.
void OpenSymbolTable(HWND window, orv::CellView field) {
  const orv::TableEntry* symbols = orv::TableOfKey("symbols");
  if ((field == u"PointerToSymbolTable" || field == u"NumberOfSymbols") && symbols != nullptr) {
    ShowTableViewer(window, *symbols);
  }
}

void ShowTableOfKey(HWND owner, int dialog, int list, const char* key,
                    RowOpener open_row = nullptr) {
  if (const orv::TableEntry* table = orv::TableOfKey(key)) {
    ShowTableWindow(owner, dialog, list, *table, open_row);
  }
}

}  // namespace

void ShowTableWindow(HWND owner, int dialog, int list, const orv::TableEntry& table,
                     RowOpener open_row) {
  const TableWindowParameter parameter = {list, &table, open_row};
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
  ShowTableOfKey(owner, IDD_FILE_HEADER_VIEWER, IDC_FILE_HEADER_LIST, "file_header",
                 OpenSymbolTable);
}
