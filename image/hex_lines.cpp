#include "image/hex_lines.h"

namespace orv {

namespace {

constexpr char kLower[] = "0123456789abcdef";
constexpr char kUpper[] = "0123456789ABCDEF";

}  // namespace

void AppendByteDigits(std::string& out, uint8_t byte, bool upper) {
  const char* digits = upper ? kUpper : kLower;
  out += digits[byte >> 4];
  out += digits[byte & 0xF];
}

void AppendOffsetDigits(std::string& out, uint64_t offset, bool upper) {
  const char* digits = upper ? kUpper : kLower;
  int shown = 8;
  while (shown < 16 && (offset >> (4 * shown)) != 0) ++shown;
  for (int i = shown - 1; i >= 0; --i) out += digits[(offset >> (4 * i)) & 0xF];
}

void AppendHexLine(std::string& out, uint64_t offset, const uint8_t* bytes, size_t count) {
  AppendOffsetDigits(out, offset, false);
  out += ": ";
  for (size_t i = 0; i < kHexLineBytes; ++i) {
    if (i < count) {
      AppendByteDigits(out, bytes[i], false);
      out += ' ';
    } else {
      out += "   ";
    }
  }
  out += ' ';
  for (size_t i = 0; i < count; ++i) out += ByteChar(bytes[i]);
  out += '\n';
}

std::u16string HexPairsText(const uint8_t* bytes, size_t count) {
  std::u16string text;
  text.reserve(count * 3);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += u' ';
    text += static_cast<char16_t>(kUpper[bytes[i] >> 4]);
    text += static_cast<char16_t>(kUpper[bytes[i] & 0xF]);
  }
  return text;
}

}  // namespace orv
