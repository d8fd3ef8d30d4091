// The process-wide state that the windows share. Touched only on the user-interface
// thread; every item starts zero, null or empty.
#pragma once

#ifndef UNICODE
#error "Orvaldin is built wide: define UNICODE"
#endif

#include <windows.h>

#include <cstdint>

#include "base/win32_handle.h"
#include "image/running_module.h"

// The module instance handle, stored by the entry point before anything else.
extern HINSTANCE Instance;
// The main window; set once when it initialises, valid until the program ends.
extern HWND MainWindow;
// The open image file, or INVALID_HANDLE_VALUE. Opened and closed by the shell alone.
extern UniqueHandle CurrentFile;
// The path last chosen in the open-file dialog.
extern wchar_t CurrentPath[MAX_PATH];
// The process whose module the main window shows in place of a file (查看 in the task
// manager's module list), or INVALID_HANDLE_VALUE; the module is read from its memory at
// every fill, as a file is read afresh. Opened and closed by the shell alone, and never
// open together with CurrentFile.
extern UniqueHandle CurrentProcess;
extern uint32_t CurrentProcessId;
extern orv::LoadedModule CurrentModule;
// ImageBase and TimeDateStamp of the last image whose header summary was shown.
extern uint64_t CurrentImageBase;  // 64-bit for a PE32+ image
extern uint32_t CurrentTimeStamp;
// Whether CurrentTimeStamp is the shown image's own and that image's debug directory has
// a REPRO entry: the stamp is then a hash of the image, not a time.
extern bool CurrentTimeStampIsHash;

// Whether an image is open: a file, or a module in memory.
inline bool FileIsOpen() {
  return CurrentFile.Valid() || CurrentProcess.Valid();
}
inline bool ModuleIsOpen() {
  return CurrentProcess.Valid();
}
