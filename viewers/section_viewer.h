// The dialog procedure of the section table viewer (template 106).
#pragma once

#include <windows.h>

INT_PTR CALLBACK SectionViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
