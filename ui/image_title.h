// What the windows' titles call the open image: its file's name (not its path), or a
// module's memory image as the main window names it.
#pragma once

#include <windows.h>

#include <string>

// Empty when no image is open.
std::u16string OpenImageName();
// Puts the open image's name after `window`'s caption, the table it shows:
// "区段表 — kernel32.dll". Call once, in WM_INITDIALOG, after any caption of its own.
void TitleWithOpenImage(HWND window);
