// The texts in which the windows and the dump show numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

std::u16string Hex8(uint32_t value);     // "%08X"
std::u16string Hex4(uint32_t value);     // "%04X": at least four digits
std::u16string Decimal(int32_t value);   // "%d"
std::u16string Decimal(uint32_t value);  // "%u"

// UTF-16 to UTF-8, for the dump tool and tests; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string FromUtf8(std::string_view text);

}  // namespace orv
