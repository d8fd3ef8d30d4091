// The dialog procedure of the time stamp converter (template 104). It converts with the
// portable conversions of image/time_stamp.h, as the dump tool does.
#pragma once

#include <windows.h>

INT_PTR CALLBACK TimeStampConverterProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
