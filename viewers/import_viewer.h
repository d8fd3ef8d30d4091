// The dialog procedure of the import table viewer (template 107).
#pragma once

#include <windows.h>

INT_PTR CALLBACK ImportViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
