// The main window (template 9): the sixteen header values and the command buttons.
#pragma once

#include <windows.h>

// The initialisation value of WM_INITDIALOG is the path of an image to open once the
// window runs (from the command line), or 0.
INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Registers the list-view and date-picker classes that the child templates use, and the
// hex view's byte area.
void RegisterControlClasses();
