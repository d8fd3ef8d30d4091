// The dialog procedure of the optional header viewer (template 110), the Detail beside
// 子系统: every field of the optional header, and the data directories.
#pragma once

#include <windows.h>

INT_PTR CALLBACK OptionalHeaderViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
