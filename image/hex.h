// Hexadecimal input as the two windows that take it read it: digit by digit, most
// significant first, each character shifting the 32-bit value left by four bits, so
// that only the last eight digits count.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orv {

// The address calculator: any character other than 0-9 and upper-case A-F counts as
// the digit 0. An empty text gives 0.
uint32_t ParseHexLenient(std::u16string_view text);
// The same for a 64-bit address (a VA of a PE32+ image): the last sixteen digits count.
uint64_t ParseHexLenient64(std::u16string_view text);

// The time stamp converter: any other character rejects the whole text.
std::optional<uint32_t> ParseHexStrict(std::u16string_view text);

}  // namespace orv
