#include "text.h"

#include <array>
#include <cstdio>

namespace orv {
namespace {

std::u16string Ascii(const char* text) {
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace

// The two digits of each byte value, so that a number takes four look-ups rather than
// printf or eight steps: the dump and the lists format millions of these for a large
// table.
constexpr std::array<std::array<char16_t, 2>, 256> kByteDigits = [] {
  std::array<std::array<char16_t, 2>, 256> digits{};
  for (size_t b = 0; b < 256; ++b) digits[b] = {kUpperHexDigits[b >> 4], kUpperHexDigits[b & 0xF]};
  return digits;
}();

HexText::HexText(uint64_t value, size_t width, size_t min_digits) : digits_(width) {
  for (size_t i = kMaxDigits; i > kMaxDigits - width; i -= 2, value >>= 8) {
    const std::array<char16_t, 2>& pair = kByteDigits[value & 0xFF];
    text_[i - 2] = pair[0];
    text_[i - 1] = pair[1];
  }
  while (digits_ > min_digits && text_[kMaxDigits - digits_] == u'0') --digits_;
}

namespace {

std::u16string BytesIn(const char16_t* digits, const uint8_t* bytes, size_t count,
                       char16_t separator) {
  std::u16string text;
  text.reserve(count * 3);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && separator != 0) text += separator;
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace

std::u16string HexBytes(const uint8_t* bytes, size_t count, char16_t separator) {
  return BytesIn(kUpperHexDigits, bytes, count, separator);
}

std::u16string LowerHexBytes(const uint8_t* bytes, size_t count) {
  return BytesIn(kLowerHexDigits, bytes, count, 0);
}

std::u16string Hex8(uint32_t value) {
  return std::u16string(Hex8Text(value));
}

std::u16string Hex4(uint32_t value) {
  return std::u16string(Hex4Text(value));
}

std::u16string Hex16(uint64_t value) {
  return std::u16string(Hex16Text(value));
}

std::u16string Decimal(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return Ascii(text);
}

std::u16string Decimal(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
  return Ascii(text);
}

std::u16string Decimal64(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
  return Ascii(text);
}

}  // namespace orv
