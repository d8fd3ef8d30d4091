// The dialog procedure of the about box (template 103) and the window procedure of its
// two link texts.
#pragma once

#include <windows.h>

#include <shellapi.h>

INT_PTR CALLBACK AboutBoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Installed on both links: a hand cursor under the mouse, and the link's own text
// opened through the shell when the left button is released over it.
LRESULT CALLBACK LinkWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// How a released link is opened: ShellExecuteW. A test seam only; the window tests put
// a recorder here so that no browser or mail program starts.
extern decltype(&ShellExecuteW) OpenLink;
