// The platform's wide strings and the core's UTF-16 strings hold the same code units;
// these copy them across unit by unit.
#pragma once

#include <cwchar>
#include <string>
#include <string_view>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide strings are UTF-16 on this platform");

inline std::u16string FromWide(const wchar_t* text) {
  return std::u16string(text, text + std::wcslen(text));
}

inline std::wstring ToWide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}
