/*
 * Holds the one definition of each variable the header declares extern.
 */
#include "ui/shared_state.h"

HINSTANCE Instance = nullptr;
HWND MainWindow = nullptr;
UniqueHandle CurrentFile;
wchar_t CurrentPath[MAX_PATH] = {};
uint64_t CurrentImageBase = 0;
uint32_t CurrentTimeStamp = 0;
bool CurrentTimeStampIsHash = false;
