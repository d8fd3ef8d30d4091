#include "json_writer.h"

#include <algorithm>

#include "image/text.h"

namespace orv {

namespace {

bool NeedsEscape(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == u'"' || c == u'\\';
}

// ASCII that goes out as it is: no control character, quote or backslash.
bool IsPlainAscii(char16_t c) {
  return c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\';
}

}  // namespace

void AppendJsonString(std::string& json, std::u16string_view text) {
  static const char kDigits[] = "0123456789abcdef";
  // The quotes and plain ASCII are gathered in a small buffer that is appended a piece
  // at a time, so that a typical cell (a number, a name) costs a single append.
  char piece[256];
  size_t length = 0;
  piece[length++] = '"';
  for (size_t i = 0; i < text.size();) {
    if (length == sizeof piece) {
      json.append(piece, length);
      length = 0;
    }
    const size_t room = std::min(text.size() - i, sizeof piece - length);
    size_t plain = 0;
    while (plain < room && IsPlainAscii(text[i + plain])) {
      piece[length + plain] = static_cast<char>(text[i + plain]);
      ++plain;
    }
    length += plain;
    i += plain;
    if (plain == room) continue;
    const char16_t c = text[i];
    json.append(piece, length);
    length = 0;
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
  if (length == sizeof piece) {
    json.append(piece, length);
    length = 0;
  }
  piece[length++] = '"';
  json.append(piece, length);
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
