// The owners of the Win32 handles: a kernel object (a file, a snapshot, a token, a
// process) and the handle of a folder search.
#pragma once

#include <windows.h>

#include "base/unique_handle.h"

// Both null and INVALID_HANDLE_VALUE hold none, as the platform's calls give either when
// they fail.
struct KernelHandleTraits {
  using Value = HANDLE;
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static bool Holds(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) { CloseHandle(handle); }
};
using UniqueHandle = orv::UniqueHandleOf<KernelHandleTraits>;

// Of FindFirstFileExW, closed with FindClose.
struct FindHandleTraits {
  using Value = HANDLE;
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static bool Holds(HANDLE handle) { return handle != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) { FindClose(handle); }
};
using UniqueFindHandle = orv::UniqueHandleOf<FindHandleTraits>;
