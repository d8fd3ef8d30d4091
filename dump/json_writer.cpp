#include "json_writer.h"

#include <array>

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

// Texts up to this long that are all plain ASCII, nearly every cell (a number, a name),
// are gathered with their quotes and appended at once.
constexpr size_t kShortText = 256;

}  // namespace

void AppendJsonString(std::string& json, std::u16string_view text) {
  static const char kDigits[] = "0123456789abcdef";
  if (text.size() <= kShortText) {
    char piece[kShortText + 2];
    size_t i = 0;
    piece[0] = '"';
    while (i < text.size() && IsPlainAscii(text[i])) {
      piece[i + 1] = static_cast<char>(text[i]);
      ++i;
    }
    if (i == text.size()) {
      piece[i + 1] = '"';
      json.append(piece, i + 2);
      return;
    }
  }
  json += '"';
  for (size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    if (IsPlainAscii(c)) {
      json += static_cast<char>(c);
      ++i;
      continue;
    }
    if (!NeedsEscape(c)) {
      // Surrogates are never escaped, so a pair always stays inside one run.
      size_t end = i + 1;
      while (end < text.size() && text[end] >= 0x80 && !NeedsEscape(text[end])) ++end;
      json += ToUtf8(text.substr(i, end - i));
      i = end;
      continue;
    }
    ++i;
    switch (c) {
      case u'"':
        json += "\\\"";
        break;
      case u'\\':
        json += "\\\\";
        break;
      case u'\n':
        json += "\\n";
        break;
      case u'\r':
        json += "\\r";
        break;
      case u'\t':
        json += "\\t";
        break;
      default:
        json += "\\u00";
        json += kDigits[(c >> 4) & 0xF];
        json += kDigits[c & 0xF];
    }
  }
  json += '"';
}

void WriteJsonString(std::ostream& out, std::u16string_view text) {
  std::string json;
  AppendJsonString(json, text);
  out << json;
}

// Large enough that stream calls cost nothing beside the text, small enough to stream.
constexpr size_t kFlushSize = 64 * 1024;

void JsonWriter::Flush() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

void JsonWriter::BeforeValue() {
  if (buffer_.size() >= kFlushSize) Flush();
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) buffer_ += ',';
  has_items_.back() = 1;
}

void JsonWriter::EndContainer(char bracket) {
  has_items_.pop_back();
  buffer_ += bracket;
  if (has_items_.empty()) Flush();
}

void JsonWriter::BeginObject() {
  BeforeValue();
  buffer_ += '{';
  has_items_.push_back(0);
}

void JsonWriter::EndObject() {
  EndContainer('}');
}

void JsonWriter::BeginArray() {
  BeforeValue();
  buffer_ += '[';
  has_items_.push_back(0);
}

void JsonWriter::EndArray() {
  EndContainer(']');
}

void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  std::u16string wide(key.begin(), key.end());
  AppendJsonString(buffer_, wide);
  buffer_ += ':';
  after_key_ = true;
}

void JsonWriter::String(std::u16string_view text) {
  BeforeValue();
  AppendJsonString(buffer_, text);
}

void JsonWriter::Number(uint64_t value) {
  BeforeValue();
  buffer_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  buffer_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  buffer_ += "null";
}

}  // namespace orv
