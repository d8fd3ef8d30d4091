// The dialog procedure of the fingerprint window (template 113): the eight fingerprint
// tables of the registry, each in a list of its own, in the registry's order.
#pragma once

#include <windows.h>

INT_PTR CALLBACK FingerprintViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
