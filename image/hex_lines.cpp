/*
 * Builds dump lines by appending to the caller's string, so one buffer can collect many lines.
 */
#include "image/hex_lines.h"

#include "image/text.h"

namespace orv {

namespace {

char Digit(uint64_t value, bool upper) {
  return static_cast<char>((upper ? kUpperHexDigits : kLowerHexDigits)[value & 0xF]);
}

}  // namespace

void AppendByteDigits(std::string& out, uint8_t byte, bool upper) {
  out += Digit(byte >> 4, upper);
  out += Digit(byte, upper);
}

void AppendOffsetDigits(std::string& out, uint64_t offset, bool upper) {
  // Stopping at sixteen keeps the shift below 64 bits; 0x123456789 takes nine digits, as shifting
  // it by 32 leaves 1 and by 36 leaves 0.
  int shown = 8;
  while (shown < 16 && (offset >> (4 * shown)) != 0) ++shown;
  for (int i = shown - 1; i >= 0; --i) out += Digit(offset >> (4 * i), upper);
}

void AppendHexLine(std::string& out, uint64_t offset, const uint8_t* bytes, size_t count) {
  AppendOffsetDigits(out, offset, false);
  out += ": ";
  for (size_t i = 0; i < kHexLineBytes; ++i) {
    if (i < count) {
      AppendByteDigits(out, bytes[i], false);
      out += ' ';
    } else {
      // As wide as two digits and a space.
      out += "   ";
    }
  }
  out += ' ';
  for (size_t i = 0; i < count; ++i) out += ByteChar(bytes[i]);
  out += '\n';
}

}  // namespace orv
