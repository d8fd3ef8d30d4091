// The dialog procedure of the export table viewer (template 109).
#pragma once

#include <windows.h>

INT_PTR CALLBACK ExportViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
