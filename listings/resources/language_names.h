// The locale name of a LANGID (0x0804 "zh-CN", 0x0409 "en-US"), from a table of our own.
#pragma once

#include <cstdint>

namespace orv {

// Null for a LANGID that the table does not hold.
const char16_t* LanguageName(uint16_t language);

}  // namespace orv
