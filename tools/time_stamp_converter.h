// The dialog procedure of the time stamp converter (template 104).
#pragma once

#include <windows.h>

INT_PTR CALLBACK TimeStampConverterProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
