#include "text_table.h"

#include <algorithm>

#include "image/text.h"

namespace orv {

namespace {

constexpr size_t kGap = 2;

bool IsControl(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The line and paragraph separators (U+2028, U+2029) and the bidirectional embeddings,
// overrides (U+202A..U+202E) and isolates (U+2066..U+2069): each can make a terminal
// show what follows it elsewhere, or in another order.
bool IsLayoutControl(char16_t c) {
  return (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool IsEscaped(char16_t c) {
  // Printable ASCII first: nearly every character is.
  if (c >= 0x20 && c < 0x7F) return false;
  return IsControl(c) || IsLayoutControl(c);
}

// Where the first character to escape is, or the text's size.
size_t FirstEscaped(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && !IsEscaped(text[i])) ++i;
  return i;
}

bool IsWide(uint32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

void EscapeControls(std::u16string_view text, std::u16string& out) {
  const size_t first = FirstEscaped(text);
  out.assign(text.substr(0, first));
  for (const char16_t c : text.substr(first)) {
    if (!IsEscaped(c)) {
      out += c;
      continue;
    }
    const bool wide = IsLayoutControl(c);
    out += wide ? u"\\u" : u"\\x";
    for (int shift = wide ? 12 : 4; shift >= 0; shift -= 4)
      out += kUpperHexDigits[(c >> shift) & 0xF];
  }
}

std::u16string EscapeControls(std::u16string_view text) {
  std::u16string out;
  EscapeControls(text, out);
  return out;
}

std::string Shown(std::u16string_view text) {
  return ToUtf8(EscapeControls(text));
}

size_t DisplayWidth(std::u16string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // Below the first wide character, nearly every one: a single step.
    if (c < 0x1100) {
      ++width;
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    width += IsWide(c) ? 2u : 1u;
  }
  return width;
}

TextTable::TextTable(std::ostream& out, const std::vector<Column>& columns) : out_(out) {
  size_t start = 0;
  for (const Column& column : columns) {
    headers_.push_back(column.header);
    starts_.push_back(start);
    start += std::max(DisplayWidth(column.header), column.content_width) + kGap;
  }
}

void TextTable::WriteHeader() {
  WriteLine(headers_.data(), headers_.size());
}

void TextTable::WriteRow(const std::u16string_view* cells, size_t count) {
  escaped_.resize(count);
  views_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    // Nearly every cell holds nothing to escape: it is written as it is.
    views_[i] = cells[i];
    if (FirstEscaped(cells[i]) == cells[i].size()) continue;
    EscapeControls(cells[i], escaped_[i]);
    views_[i] = escaped_[i];
  }
  WriteLine(views_.data(), count);
}

void TextTable::WriteLine(const std::u16string_view* cells, size_t count) {
  std::u16string& line = line_;
  line.clear();
  size_t cursor = 0;
  bool any = false;
  for (size_t i = 0; i < count && i < starts_.size(); ++i) {
    if (cells[i].empty()) continue;
    // Padding is added only before a cell, so no line ends in blanks.
    size_t start = any ? std::max(starts_[i], cursor + kGap) : starts_[i];
    any = true;
    line.append(start - cursor, u' ');
    line += cells[i];
    cursor = start + DisplayWidth(cells[i]);
  }
  bytes_.clear();
  AppendUtf8(line, bytes_);
  bytes_ += '\n';
  out_.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
}

}  // namespace orv
