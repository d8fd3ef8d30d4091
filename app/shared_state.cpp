/*
 * Holds the program-wide window, file and header values, empty at start.
 */
#include "app/shared_state.h"

HINSTANCE Instance = nullptr;
HWND MainWindow = nullptr;
HANDLE CurrentFile = INVALID_HANDLE_VALUE;
wchar_t CurrentPath[MAX_PATH] = {};
uint64_t CurrentImageBase = 0;
uint32_t CurrentTimeStamp = 0;
