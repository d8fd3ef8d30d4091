#include "base/utf.h"

#include <cstdint>

namespace orv {

namespace {

// UTF-8, or with `kWtf8` WTF-8, which writes an unpaired surrogate as UTF-8 would write
// its code point, so that it comes back.
template <bool kWtf8>
void Encode(std::u16string_view text, std::string& out) {
  // Room for the longest form (three bytes per code unit), written through a pointer and
  // cut to length at the end: far cheaper than growing the string byte by byte.
  const size_t start = out.size();
  out.resize(start + 3 * text.size());
  char* p = out.data() + start;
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
}

// The smallest code point that each length may write: a longer form of a smaller one
// (an overlong form, such as C0 AF for '/') is no UTF-8.
constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};

bool IsHighSurrogate(uint32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(uint32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Anything that is not UTF-8 (or with `kWtf8` WTF-8) becomes U+FFFD, a byte at a time,
// so that no other spelling of a text decodes to it: a name that reads "../" is "../".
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
    const bool surrogate = IsHighSurrogate(c) || IsLowSurrogate(c);
    // WTF-8 writes only an unpaired surrogate on its own: a pair written as two is not
    // WTF-8, and would decode to the pair that its four-byte form decodes to.
    const bool split_pair = IsLowSurrogate(c) && !out.empty() && IsHighSurrogate(out.back());
    if (!ok || c < kSmallest[extra] || c > 0x10FFFF || (surrogate && (!kWtf8 || split_pair))) {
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
  std::string out;
  Encode<false>(text, out);
  return out;
}

void AppendUtf8(std::u16string_view text, std::string& out) {
  Encode<false>(text, out);
}

std::u16string FromUtf8(std::string_view text) {
  return Decode<false>(text);
}

std::string ToWtf8(std::u16string_view text) {
  std::string out;
  Encode<true>(text, out);
  return out;
}

std::u16string FromWtf8(std::string_view text) {
  return Decode<true>(text);
}

}  // namespace orv
