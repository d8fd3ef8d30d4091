#include "ui/shared_state.h"

HINSTANCE Instance = nullptr;
HWND MainWindow = nullptr;
UniqueHandle CurrentFile;
wchar_t CurrentPath[MAX_PATH] = {};
UniqueHandle CurrentProcess;
uint32_t CurrentProcessId = 0;
orv::LoadedModule CurrentModule;
uint64_t CurrentImageBase = 0;
uint32_t CurrentTimeStamp = 0;
bool CurrentTimeStampIsHash = false;
