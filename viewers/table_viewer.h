// The dialog procedure of the generic table window (template 112): the rows of a table of
// the registry that has no window of its own, under the caption and in the columns of its
// entry, which the window is given as its creation parameter.
#pragma once

#include <windows.h>

#include "listings/table_registry.h"

INT_PTR CALLBACK TableViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Runs the window of `table` over `owner`.
void ShowTableViewer(HWND owner, const orv::TableEntry& table);
