// The texts in which the windows and the dump show numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The UTF conversions go with the texts wherever they are shown.
#include "base/utf.h"

namespace orv {

// The hexadecimal digits, in upper case as the cells show numbers, and in lower case as
// digests and JSON's escapes are written.
inline constexpr char16_t kUpperHexDigits[] = u"0123456789ABCDEF";
inline constexpr char16_t kLowerHexDigits[] = u"0123456789abcdef";

// Each byte as two digits, upper case, with `separator` between bytes unless it is 0.
std::u16string HexBytes(const uint8_t* bytes, size_t count, char16_t separator = 0);
// Each byte as two digits, lower case, as digests are written.
std::u16string LowerHexBytes(const uint8_t* bytes, size_t count);

std::u16string Hex8(uint32_t value);   // "%08X"
std::u16string Hex4(uint32_t value);   // "%04X": at least four digits
std::u16string Hex16(uint64_t value);  // "%016llX": a 64-bit address or thunk of PE32+

// The same texts held in place, for listings that format a number for every cell and
// hand it straight on: eight code units are past the small-string room, so a string
// would cost an allocation each.
class HexText {
 public:
  // `width` digits (8 or 16), of which leading zeros beyond `min_digits` are dropped.
  HexText(uint64_t value, size_t width, size_t min_digits);
  operator std::u16string_view() const { return {text_ + kMaxDigits - digits_, digits_}; }

 private:
  static constexpr size_t kMaxDigits = 16;
  char16_t text_[kMaxDigits];
  size_t digits_;
};
inline HexText Hex8Text(uint32_t value) {
  return HexText(value, 8, 8);
}
inline HexText Hex4Text(uint32_t value) {
  return HexText(value, 8, 4);
}
inline HexText Hex16Text(uint64_t value) {
  return HexText(value, 16, 16);
}
std::u16string Decimal(int32_t value);     // "%d"
std::u16string Decimal(uint32_t value);    // "%u"
std::u16string Decimal64(uint64_t value);  // "%llu"

}  // namespace orv
