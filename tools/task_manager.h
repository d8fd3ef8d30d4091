// The dialog procedure of the task manager (template 108).
#pragma once

#include <windows.h>

INT_PTR CALLBACK TaskManagerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
