// How every window that a button or a row opens runs: modally over the window that opened
// it, and closed by Escape as by its close box.
#pragma once

#include <windows.h>

// Runs the window of template `dialog` with `procedure` over `owner`, handing `parameter`
// to its WM_INITDIALOG, and returns what it ended with. Escape reaches a dialog as the
// command IDCANCEL: the window is sent WM_CLOSE for it, so that it closes as its close box
// closes it, whatever its own procedure does with commands.
INT_PTR RunModalWindow(HWND owner, int dialog, DLGPROC procedure, LPARAM parameter = 0);
