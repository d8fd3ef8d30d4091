// The dialog procedure of the task manager (template 108) and the routines that fill
// its two lists from Toolhelp snapshots.
#pragma once

#include <windows.h>

#include <tlhelp32.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/running_module.h"
#include "image/win32_process.h"
#include "ui/list_view.h"

INT_PTR CALLBACK TaskManagerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Enables SeDebugPrivilege in the process's own token, for the rest of its life, so
// that the modules of more processes can be read. Nonzero on success.
BOOL EnableDebugPrivilege();
// One row per running process: its main module's path, identifier, base and size.
void FillProcessList();
// One row per module of the process `process_id`; empty for process 0.
void FillModuleList(uint32_t process_id);

// The entries of the module list's context menu for row `row`: 查看 (ends the task
// manager, and the main window shows the module's memory image), 与文件比较 and 转储....
std::vector<VirtualList::RowCommand> ModuleRowCommands(uint64_t row);

// What the task manager ends with when 查看 chose a module, and that module.
inline constexpr INT_PTR kTaskManagerViewsModule = 2;
struct ChosenModule {
  uint32_t process_id = 0;
  orv::LoadedModule module;
};
const ChosenModule& ViewedModule();
