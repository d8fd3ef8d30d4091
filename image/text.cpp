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
  constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::array<std::array<char16_t, 2>, 256> digits{};
  for (size_t b = 0; b < 256; ++b) digits[b] = {kDigits[b >> 4], kDigits[b & 0xF]};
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

namespace {

// UTF-8, or with `kWtf8` WTF-8, which writes an unpaired surrogate as UTF-8 would write
// its code point, so that it comes back.
template <bool kWtf8>
std::string Encode(std::u16string_view text) {
  // Room for the longest form (three bytes per code unit), written through a pointer and
  // cut to length at the end: far cheaper than growing the string byte by byte.
  std::string out(3 * text.size(), '\0');
  char* p = out.data();
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF && !kWtf8) {
      c = 0xFFFD;
    }
    if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // A pair of code units (six bytes of room) becomes four bytes.
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out.resize(static_cast<size_t>(p - out.data()));
  return out;
}

template <bool kWtf8>
std::u16string Decode(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    int extra = b < 0x80           ? 0
                : (b >> 5) == 0x6  ? 1
                : (b >> 4) == 0xE  ? 2
                : (b >> 3) == 0x1E ? 3
                                   : -1;
    uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      uint8_t next = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (next & 0x3F);
    }
    if (!ok || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF && !kWtf8)) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  return Encode<false>(text);
}

std::u16string FromUtf8(std::string_view text) {
  return Decode<false>(text);
}

std::string ToWtf8(std::u16string_view text) {
  return Encode<true>(text);
}

std::u16string FromWtf8(std::string_view text) {
  return Decode<true>(text);
}

}  // namespace orv
