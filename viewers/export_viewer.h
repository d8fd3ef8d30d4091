// The dialog procedure of the export table viewer (template 109).
#pragma once

#include <windows.h>

// The viewer's list of functions (1053), looked up when the window initialises.
extern HWND ExportList;

INT_PTR CALLBACK ExportViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
