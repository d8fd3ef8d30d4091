// Hexadecimal input as the two windows that take it read it: digit by digit, most
// significant first, each character shifting the value left by four bits, so that only
// the last digits that the value holds count.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orv {

// The address calculator: any character other than 0-9 and upper-case A-F counts as
// the digit 0, and the last sixteen digits count (the 64-bit VA of a PE32+ image; a
// 32-bit address keeps the low half, the last eight). An empty text gives 0.
uint64_t ParseHexLenient64(std::u16string_view text);

// The time stamp converter, into 32 bits: any other character rejects the whole text.
std::optional<uint32_t> ParseHexStrict(std::u16string_view text);

}  // namespace orv
