// The dialog procedure of the task manager (template 108) and the routines that fill
// its two lists from Toolhelp snapshots.
#pragma once

#include <windows.h>

#include <tlhelp32.h>

#include <cstdint>

INT_PTR CALLBACK TaskManagerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Enables SeDebugPrivilege in the process's own token, for the rest of its life, so
// that the modules of more processes can be read. Nonzero on success.
BOOL EnableDebugPrivilege();
// One row per running process: its main module's path, identifier, base and size.
void FillProcessList();
// One row per module of the process `process_id`; empty for process 0.
void FillModuleList(uint32_t process_id);

// How snapshots are taken: CreateToolhelp32Snapshot. A test seam only; the window tests
// put a failing stand-in here to reach the failure paths.
extern decltype(&CreateToolhelp32Snapshot) CreateSnapshot;
