// What the windows say of a process that cannot be read, in the task manager's words.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "base/file_error.h"
#include "image/win32_process.h"

// A message box owned by `owner`, caption "Tip" and the error icon, that says why process
// `process_id` could not be opened: that none has the identifier, that it is 64-bit and
// the 64-bit build reads it, or the error code.
void ShowProcessOpenFailure(HWND owner, uint32_t process_id, const ProcessOpenFailure& failure);

// "无法读取进程 N 的内存！(reason)": the memory of process `process_id` could not be read.
std::wstring ProcessReadFailureText(uint32_t process_id, const orv::FileError& error);
