// The process-wide state that the windows share. Touched only on the user-interface
// thread; every item starts zero, null or empty.
#pragma once

#ifndef UNICODE
#error "Orvaldin is built wide: define UNICODE"
#endif

#include <windows.h>

#include <cstdint>

#include "base/win32_handle.h"

// The module instance handle, stored by the entry point before anything else.
extern HINSTANCE Instance;
// The main window; set once when it initialises, valid until the program ends.
extern HWND MainWindow;
// The open image file, or INVALID_HANDLE_VALUE. Opened and closed by the shell alone.
extern UniqueHandle CurrentFile;
// The path last chosen in the open-file dialog.
extern wchar_t CurrentPath[MAX_PATH];
// ImageBase and TimeDateStamp of the last image whose header summary was shown.
extern uint64_t CurrentImageBase;  // 64-bit for a PE32+ image
extern uint32_t CurrentTimeStamp;
// Whether CurrentTimeStamp is the shown image's own and that image's debug directory has
// a REPRO entry: the stamp is then a hash of the image, not a time.
extern bool CurrentTimeStampIsHash;

inline bool FileIsOpen() {
  return CurrentFile.Valid();
}
