// The strings window (template 120): every string of the open file, or of one section's
// raw data, found in the background and shown as it comes, with the minimum length and the
// two Unicode forms as controls over the list.
#pragma once

#include <windows.h>

#include <cstdint>

INT_PTR CALLBACK StringViewerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Runs the window over `owner` for the strings of section `index`'s raw data, the
// section's name in its caption: what a section's row opens.
void ShowSectionStrings(HWND owner, uint32_t index);
