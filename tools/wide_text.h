// Platform wide text into the core's UTF-16 strings: the same code units, copied.
#pragma once

#include <cwchar>
#include <string>

#include "app/wide.h"

inline std::u16string FromWide(const wchar_t* text) {
  return std::u16string(text, text + std::wcslen(text));
}
