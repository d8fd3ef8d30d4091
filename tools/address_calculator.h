// The dialog procedure of the address calculator (template 105).
#pragma once

#include <windows.h>

INT_PTR CALLBACK AddressCalculatorProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
