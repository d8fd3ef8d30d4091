// The hex view window 十六进制 (template 116): the bytes of the whole open file, read as
// they scroll into view; 转到 (Ctrl+G) an offset, an RVA or a VA; a status line that names
// the structure of the file map holding the caret's byte, whose range is highlighted;
// Ctrl+C of the selection as hexadecimal text, and 另存为... of its bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>

INT_PTR CALLBACK HexViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Runs the window modally over `owner`, opened at `offset` with `length` bytes selected
// and named `name` in its status: for a row of another window that names a structure.
void OpenHexViewer(HWND owner, uint64_t offset, uint64_t length, std::u16string_view name);
