// The dialog procedure of the about box (template 103).
#pragma once

#include <windows.h>

INT_PTR CALLBACK AboutBoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
