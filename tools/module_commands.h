// What the task manager's module list does with a module beside showing it: the window
// that compares its memory with its file, and saving its memory as an image file.
#pragma once

#include <windows.h>

#include "ui/image_session.h"

// The comparison's window (template 125), owned by `owner`: one row
// per run of bytes that differ, read afresh from the process at its opening.
void CompareModuleWithFile(HWND owner, const ModuleTarget& target);
INT_PTR CALLBACK ModuleComparisonProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Asks for a file name in the save dialog, then writes the module's memory there as an
// image file, whole or not at all, and says how that went.
void SaveModuleImage(HWND owner, const ModuleTarget& target);
