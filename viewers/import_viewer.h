// The dialog procedure of the import table viewer (template 107).
#pragma once

#include <windows.h>

// The viewer's upper list of descriptors (1041) and lower list of thunks (1040), looked up
// when the window initialises.
extern HWND ImportUpperList;
extern HWND ImportLowerList;

INT_PTR CALLBACK ImportViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
