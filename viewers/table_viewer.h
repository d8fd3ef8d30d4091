// The window of one table of the registry: a template with one list, which shows the
// table's rows in its columns. The section table, the file header and every table
// without a window of its own are this window, each with its template.
#pragma once

#include <windows.h>

#include "listings/table_registry.h"

// What a double-click on a row opens, given the window and the row's first cell; null for
// nothing.
using RowOpener = void (*)(HWND window, orv::CellView first_cell);

// Runs the window of template `dialog` over `owner`, with `table`'s rows in its list
// `list`, under the template's caption, or under the entry's window title when it has one;
// a double-click on a row opens what `open_row` opens for it.
void ShowTableWindow(HWND owner, int dialog, int list, const orv::TableEntry& table,
                     RowOpener open_row = nullptr);

// The generic table window (template 112), for a table that has no template of its own.
void ShowTableViewer(HWND owner, const orv::TableEntry& table);
// The section table (template 106), from the main window's 区段.
void ShowSectionTable(HWND owner);
// The file header viewer (template 111), the Detail beside 特征值: every field of the
// file header and each Characteristics flag; the rows of PointerToSymbolTable and
// NumberOfSymbols open the symbol table.
void ShowFileHeader(HWND owner);
