/*
 * Both parsers build the value from the left and differ in what a bad character does: "1G" gives
 * 0x10 leniently and nothing strictly.
 */
#include "hex.h"

namespace orv {
namespace {

// The digit's value, or -1 for anything but 0-9 and upper-case A-F.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

uint64_t ParseHexLenient64(std::u16string_view text) {
  uint64_t value = 0;
  for (char16_t c : text) {
    int digit = HexDigit(c);
    value = (value << 4) + static_cast<uint64_t>(digit < 0 ? 0 : digit);
  }
  return value;
}

std::optional<uint32_t> ParseHexStrict(std::u16string_view text) {
  uint32_t value = 0;
  for (char16_t c : text) {
    int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    // Nine digits push the first one out: "123456789" leaves 0x23456789.
    value = (value << 4) + static_cast<uint32_t>(digit);
  }
  // An empty text gives 0, not nullopt.
  return value;
}

}  // namespace orv
