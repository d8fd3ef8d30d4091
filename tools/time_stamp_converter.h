// The dialog procedure of the time stamp converter (template 104), and its conversions
// between a header time stamp and a UTC date and time on the platform's clock routines.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

INT_PTR CALLBACK TimeStampConverterProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Seconds since 1970-01-01 00:00:00 UTC as a date and time; milliseconds are 0.
SYSTEMTIME StampToSystemTime(uint32_t stamp);
// The low 32 bits of the whole seconds (truncated toward zero) from the epoch to
// `time`; nothing when the platform cannot turn `time` into a file time.
std::optional<uint32_t> SystemTimeToStamp(const SYSTEMTIME& time);
