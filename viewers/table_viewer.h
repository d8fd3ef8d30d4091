// The window of one table of the registry: a template with one list, which shows the
// table's rows in its columns. The section table, the file header and every table
// without a window of its own are this window, each with its template.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "listings/table_registry.h"
#include "ui/list_view.h"

// What a table window does with a row besides showing it, given the window, its rows and
// the row (the listing's own numbering): what a double-click or Enter on it opens, and the
// entries it adds to the row's context menu. Either may be null.
struct RowActions {
  void (*open)(HWND window, const orv::CellTable& rows, uint64_t row) = nullptr;
  void (*commands)(HWND window, const orv::CellTable& rows, uint64_t row,
                   std::vector<VirtualList::RowCommand>& add) = nullptr;
};

// Runs the window of template `dialog` over `owner`, with `table`'s rows in its list
// `list`, under the template's caption, or under the entry's window title when it has one,
// followed by the open image's name; its rows do what `actions` say.
void ShowTableWindow(HWND owner, int dialog, int list, const orv::TableEntry& table,
                     RowActions actions = {});

// The generic table window (template 112), for a table that has no template of its own.
void ShowTableViewer(HWND owner, const orv::TableEntry& table);
// The section table (template 106), from the main window's 区段: a row opens the hex view
// at its section's raw data, and its menu offers that and the section's strings.
void ShowSectionTable(HWND owner);
// The file header viewer (template 111), the Detail beside 特征值: every field of the
// file header and each Characteristics flag; the rows of PointerToSymbolTable and
// NumberOfSymbols open the symbol table, and their menu its bytes.
void ShowFileHeader(HWND owner);
