// The words of a Win32 error.
#pragma once

#include <windows.h>

#include <string>

// The platform's words for error `code` (GetLastError), without the line end.
std::u16string SystemErrorText(DWORD code);
