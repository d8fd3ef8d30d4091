#include "listings/json_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "image/text.h"

namespace orv {

namespace {

bool NeedsEscape(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == u'"' || c == u'\\';
}

// The ASCII that goes out as it is (no control character, quote or backslash), as a
// table: one look-up per character of every cell.
constexpr std::array<bool, 0x80> kPlainAscii = [] {
  std::array<bool, 0x80> plain{};
  for (size_t c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

bool IsPlainAscii(char16_t c) {
  return c < 0x80 && kPlainAscii[c];
}

// Whether the four code units at `units` are all plain ASCII, tested four at a time in
// one 64-bit word: a cell's characters are nearly all plain, and one look-up each was
// most of the cost of writing JSON.
bool FourPlainAscii(const char16_t* units, uint64_t& x) {
  constexpr uint64_t kLanes = 0x0001000100010001;  // 1 in each 16-bit lane
  constexpr uint64_t kHigh = 0x8000 * kLanes;      // the top bit of each lane
  std::memcpy(&x, units, sizeof x);
  // Every unit below 0x80; then no lane sum below carries into the next lane, and a
  // lane's top bit tells whether its unit reached the number subtracted.
  if ((x & (0xFF80 * kLanes)) != 0) return false;
  const uint64_t at_least_space = x + (0x8000 - 0x20) * kLanes;
  const uint64_t at_least_delete = x + (0x8000 - 0x7F) * kLanes;
  const uint64_t not_quote = (x ^ (u'"' * kLanes)) + 0x7FFF * kLanes;
  const uint64_t not_backslash = (x ^ (u'\\' * kLanes)) + 0x7FFF * kLanes;
  return (at_least_space & ~at_least_delete & not_quote & not_backslash & kHigh) == kHigh;
}

// Every build is little-endian (x86 and x86-64): the first code unit of a word is its
// low lane.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word tricks need little-endian");

// Writes the four ASCII code units of `units` as four bytes at `out`.
void NarrowFour(uint64_t units, char* out) {
  // Each unit's byte moved down beside the one before it, in two steps.
  const uint64_t pairs = (units | (units >> 8)) & 0x0000FFFF0000FFFF;
  const uint32_t bytes = static_cast<uint32_t>(pairs | (pairs >> 16));
  std::memcpy(out, &bytes, sizeof bytes);
}

// The most a code unit takes in JSON: \u00XX.
constexpr size_t kMaxBytesPerUnit = 6;

// Writes `text` with its quotes at `out`, which has room for kMaxBytesPerUnit bytes a
// code unit and the quotes; returns the bytes written. Plain ASCII, nearly every cell (a
// number, a name), goes byte for byte without any other step.
size_t EncodeJsonString(std::u16string_view text, char* out) {
  out[0] = '"';
  size_t i = 0;
  uint64_t units;
  while (i + 4 <= text.size() && FourPlainAscii(text.data() + i, units)) {
    NarrowFour(units, out + i + 1);
    i += 4;
  }
  while (i < text.size() && IsPlainAscii(text[i])) {
    out[i + 1] = static_cast<char>(text[i]);
    ++i;
  }
  char* p = out + i + 1;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (IsPlainAscii(c)) {
      *p++ = static_cast<char>(c);
      ++i;
      continue;
    }
    if (!NeedsEscape(c)) {
      // Surrogates are never escaped, so a pair always stays inside one run. A run's
      // UTF-8 takes at most three bytes a code unit.
      size_t end = i + 1;
      while (end < text.size() && text[end] >= 0x80 && !NeedsEscape(text[end])) ++end;
      const std::string utf8 = ToUtf8(text.substr(i, end - i));
      p = std::copy(utf8.begin(), utf8.end(), p);
      i = end;
      continue;
    }
    ++i;
    *p++ = '\\';
    switch (c) {
      case u'"':
        *p++ = '"';
        break;
      case u'\\':
        *p++ = '\\';
        break;
      case u'\n':
        *p++ = 'n';
        break;
      case u'\r':
        *p++ = 'r';
        break;
      case u'\t':
        *p++ = 't';
        break;
      default:
        p = std::copy_n("u00", 3, p);
        *p++ = static_cast<char>(kLowerHexDigits[(c >> 4) & 0xF]);
        *p++ = static_cast<char>(kLowerHexDigits[c & 0xF]);
    }
  }
  *p++ = '"';
  return static_cast<size_t>(p - out);
}

size_t MaxJsonStringSize(std::u16string_view text) {
  return kMaxBytesPerUnit * text.size() + 2;
}

}  // namespace

// Large enough that stream calls cost nothing beside the text, small enough to stream.
constexpr size_t kFlushSize = 64 * 1024;

JsonWriter::JsonWriter(std::ostream& out) : out_(out), buffer_(kFlushSize, '\0') {}

JsonWriter::~JsonWriter() {
  Flush();
}

void JsonWriter::Flush() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
  used_ = 0;
}

void JsonWriter::MakeRoom(size_t size) {
  Flush();
  if (buffer_.size() < size) buffer_.resize(size);
}

void JsonWriter::Put(std::string_view text) {
  std::copy(text.begin(), text.end(), Room(text.size()));
  used_ += text.size();
}

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) Put(',');
  has_items_.back() = 1;
}

void JsonWriter::EndContainer(char bracket) {
  has_items_.pop_back();
  Put(bracket);
  if (has_items_.empty()) Flush();
}

void JsonWriter::BeginObject() {
  BeforeValue();
  Put('{');
  has_items_.push_back(0);
}

void JsonWriter::EndObject() {
  EndContainer('}');
}

void JsonWriter::BeginArray() {
  BeforeValue();
  Put('[');
  has_items_.push_back(0);
}

void JsonWriter::EndArray() {
  EndContainer(']');
}

void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  const std::u16string wide(key.begin(), key.end());
  used_ += EncodeJsonString(wide, Room(MaxJsonStringSize(wide)));
  Put(':');
  after_key_ = true;
}

void JsonWriter::String(std::u16string_view text) {
  BeforeValue();
  used_ += EncodeJsonString(text, Room(MaxJsonStringSize(text)));
}

void JsonWriter::StringArray(const std::u16string_view* texts, size_t count, size_t nulls) {
  BeforeValue();
  size_t room = 2 + count + 5 * nulls;  // brackets, commas and "null"s
  for (size_t i = 0; i < count; ++i) room += MaxJsonStringSize(texts[i]);
  char* const start = Room(room);
  char* p = start;
  *p++ = '[';
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) *p++ = ',';
    p += EncodeJsonString(texts[i], p);
  }
  for (size_t i = 0; i < nulls; ++i) {
    if (count + i > 0) *p++ = ',';
    for (char c : {'n', 'u', 'l', 'l'}) *p++ = c;
  }
  *p++ = ']';
  used_ += static_cast<size_t>(p - start);
  if (has_items_.empty()) Flush();
}

void JsonWriter::BeginString() {
  BeforeValue();
  Put('"');
}

void JsonWriter::PlainPiece(std::string_view ascii) {
  Put(ascii);
}

void JsonWriter::EndString() {
  Put('"');
}

void JsonWriter::Number(uint64_t value) {
  BeforeValue();
  Put(std::to_string(value));
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  Put(value ? "true" : "false");
}

void JsonWriter::Null() {
  BeforeValue();
  Put("null");
}

}  // namespace orv
