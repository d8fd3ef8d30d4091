#include "viewers/table_viewer.h"

#include <commctrl.h>

#include <string_view>

#include "listings/file_map/byte_targets.h"
#include "res/resource.h"
#include "ui/fill_guard.h"
#include "ui/image_session.h"
#include "ui/image_title.h"
#include "ui/list_view.h"
#include "ui/modal_window.h"
#include "ui/shared_state.h"
#include "ui/wide.h"
#include "ui/window_layout.h"
#include "viewers/hex_viewer.h"
#include "viewers/string_viewer.h"

namespace {

// What a window is made with.
struct TableWindowParameter {
  int list;
  const orv::TableEntry* table;
  RowActions actions;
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
  TitleWithOpenImage(window);
  VirtualList& list = state->list;
  if (!list.SetUp(GetDlgItem(window, parameter.list), table.columns.specs, table.columns.count)) {
    return FALSE;
  }
  const RowActions actions = parameter.actions;
  if (actions.open != nullptr) {
    list.SetRowOpener(
        [window, &list, actions](uint64_t row) { actions.open(window, list.Table(), row); });
  }
  if (actions.commands != nullptr) {
    list.SetRowCommands([window, &list, actions](uint64_t row) {
      std::vector<VirtualList::RowCommand> commands;
      actions.commands(window, list.Table(), row, commands);
      return commands;
    });
  }
  const Anchor anchors[] = {{parameter.list, 0, 0, 1, 1}};
  AnchorControls(window, anchors);
  // Read afresh from the open file at every opening, as every viewer reads.
  if (FileIsOpen())
    RunFill(window, [state] { FillList(state->list, state->parameter.table->listing.rows); });
  return TRUE;
}

INT_PTR CALLBACK TableWindowProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window, *reinterpret_cast<const TableWindowParameter*>(lparam));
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
// row opens its table, and their menu shows its bytes.
bool NamesSymbolTable(const orv::CellTable& rows, uint64_t row) {
  const orv::CellView field = rows.Cell(row, 0);
  return field == u"PointerToSymbolTable" || field == u"NumberOfSymbols";
}

void OpenSymbolTable(HWND window, const orv::CellTable& rows, uint64_t row) {
  const orv::TableEntry* symbols = orv::TableOfKey("symbols");
  if (NamesSymbolTable(rows, row) && symbols != nullptr) ShowTableViewer(window, *symbols);
}

void SymbolTableCommands(HWND window, const orv::CellTable& rows, uint64_t row,
                         std::vector<VirtualList::RowCommand>& add) {
  if (NamesSymbolTable(rows, row))
    AddHexViewCommand(add, window, kHexViewCommandText, orv::SymbolTableBytes);
}

// The bytes that row `row` of a table names, found by `Find`.
using FindRowBytes = std::optional<orv::ByteTarget> (*)(orv::ImageContext& image, uint64_t row);

template <FindRowBytes Find>
FindBytes RowBytes(uint64_t row) {
  return [row](orv::ImageContext& image) { return Find(image, row); };
}

// A double-click or Enter opens the row's bytes in the hex view; its menu offers them.
template <FindRowBytes Find>
void OpenRowBytes(HWND window, const orv::CellTable&, uint64_t row) {
  OpenHexViewerAt(window, RowBytes<Find>(row));
}

template <FindRowBytes Find>
void RowBytesCommands(HWND window, const orv::CellTable&, uint64_t row,
                      std::vector<VirtualList::RowCommand>& add) {
  AddHexViewCommand(add, window, kHexViewCommandText, RowBytes<Find>(row));
}

template <FindRowBytes Find>
constexpr RowActions kRowBytes = {OpenRowBytes<Find>, RowBytesCommands<Find>};

// A section's row: its raw data in the hex view, or its strings.
void SectionCommands(HWND window, const orv::CellTable& rows, uint64_t row,
                     std::vector<VirtualList::RowCommand>& add) {
  RowBytesCommands<orv::SectionBytes>(window, rows, row, add);
  if (row <= UINT32_MAX) {
    add.push_back({L"查看字符串(&T)",
                   [window, row] { ShowSectionStrings(window, static_cast<uint32_t>(row)); }});
  }
}

// The generic window's tables whose rows name bytes of the file, by their JSON key: a
// debug entry's data, an exception entry's function, a relocation's slot.
struct TableRowActions {
  std::string_view key;
  RowActions actions;
};
constexpr TableRowActions kTableRowActions[] = {
    {"debug", kRowBytes<orv::DebugDataBytes>},
    {"exceptions", kRowBytes<orv::ExceptionFunctionBytes>},
    {"relocations", kRowBytes<orv::RelocationTargetBytes>},
};

void ShowTableOfKey(HWND owner, int dialog, int list, const char* key, RowActions actions) {
  if (const orv::TableEntry* table = orv::TableOfKey(key)) {
    ShowTableWindow(owner, dialog, list, *table, actions);
  }
}

}  // namespace

void ShowTableWindow(HWND owner, int dialog, int list, const orv::TableEntry& table,
                     RowActions actions) {
  const TableWindowParameter parameter = {list, &table, actions};
  RunModalWindow(owner, dialog, TableWindowProc, reinterpret_cast<LPARAM>(&parameter));
}

void ShowTableViewer(HWND owner, const orv::TableEntry& table) {
  RowActions actions;
  for (const TableRowActions& own : kTableRowActions) {
    if (own.key == table.names.key) actions = own.actions;
  }
  ShowTableWindow(owner, IDD_TABLE_VIEWER, IDC_TABLE_LIST, table, actions);
}

void ShowSectionTable(HWND owner) {
  ShowTableOfKey(owner, IDD_SECTION_VIEWER, IDC_SECTION_LIST, "sections",
                 {OpenRowBytes<orv::SectionBytes>, SectionCommands});
}

void ShowFileHeader(HWND owner) {
  ShowTableOfKey(owner, IDD_FILE_HEADER_VIEWER, IDC_FILE_HEADER_LIST, "file_header",
                 {OpenSymbolTable, SymbolTableCommands});
}
