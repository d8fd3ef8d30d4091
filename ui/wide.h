// The core speaks UTF-16 as char16_t, the platform as wchar_t: the same code units on
// Windows, copied across so that no pointer is reinterpreted.
#pragma once

#include <cwchar>
#include <string>
#include <string_view>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows strings are UTF-16");

inline std::wstring ToWide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

inline std::u16string FromWide(const wchar_t* text) {
  return std::u16string(text, text + std::wcslen(text));
}
