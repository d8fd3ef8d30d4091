// Bytes as a hex dump shows them: each line an offset, sixteen bytes in hexadecimal and
// the same bytes as text, a printable ASCII byte as itself and any other as '.'. The
// dump writes its lines exactly as `xxd -g 1` does; the hex view window draws the same
// pieces in upper case, as every other number of the windows is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv {

inline constexpr size_t kHexLineBytes = 16;

// The character that stands for `byte` in the text column.
inline char ByteChar(uint8_t byte) {
  return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
}

// The two hexadecimal digits of `byte`.
void AppendByteDigits(std::string& out, uint8_t byte, bool upper);

// An offset in at least eight digits, more once it needs them.
void AppendOffsetDigits(std::string& out, uint64_t offset, bool upper);

// One line of `count` bytes (1 to 16) at `offset`, as xxd -g 1 prints it: "0000003c: 80
// 00 … 6e  ....Wine", the text column at its place however short the line, and "\n".
void AppendHexLine(std::string& out, uint64_t offset, const uint8_t* bytes, size_t count);

}  // namespace orv
