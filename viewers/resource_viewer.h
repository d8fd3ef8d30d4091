// The dialog procedure of the resource viewer (template 114): the resource tree of the
// open image by type, name and language; for the selected entry its fields, its version
// information, strings or group entries as rows, its manifest text or first bytes, its
// icon drawn, and "保存..." to write its bytes (an icon or cursor group as a real .ico or
// .cur file) through the common save dialog.
#pragma once

#include <windows.h>

INT_PTR CALLBACK ResourceViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
