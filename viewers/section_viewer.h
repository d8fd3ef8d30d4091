// The dialog procedure of the section table viewer (template 106).
#pragma once

#include <windows.h>

// The viewer's list (1039), looked up when the window initialises.
extern HWND SectionList;

INT_PTR CALLBACK SectionViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
