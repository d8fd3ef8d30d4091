#include "json_writer.h"

#include "image/text.h"

namespace orv {

namespace {

bool NeedsEscape(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == u'"' || c == u'\\';
}

}  // namespace

void WriteJsonString(std::ostream& out, std::u16string_view text) {
  static const char kDigits[] = "0123456789abcdef";
  out << '"';
  size_t run = 0;  // start of the characters not yet written
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (!NeedsEscape(c)) continue;
    // Surrogates are never escaped, so a pair always stays inside one run.
    out << ToUtf8(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case u'"':
        out << "\\\"";
        break;
      case u'\\':
        out << "\\\\";
        break;
      case u'\n':
        out << "\\n";
        break;
      case u'\r':
        out << "\\r";
        break;
      case u'\t':
        out << "\\t";
        break;
      default:
        out << "\\u00" << kDigits[(c >> 4) & 0xF] << kDigits[c & 0xF];
    }
  }
  out << ToUtf8(text.substr(run)) << '"';
}

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) out_ << ',';
  has_items_.back() = true;
}

void JsonWriter::BeginObject() {
  BeforeValue();
  out_ << '{';
  has_items_.push_back(false);
}

void JsonWriter::EndObject() {
  has_items_.pop_back();
  out_ << '}';
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_ << '[';
  has_items_.push_back(false);
}

void JsonWriter::EndArray() {
  has_items_.pop_back();
  out_ << ']';
}

void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  std::u16string wide(key.begin(), key.end());
  WriteJsonString(out_, wide);
  out_ << ':';
  after_key_ = true;
}

void JsonWriter::String(std::u16string_view text) {
  BeforeValue();
  WriteJsonString(out_, text);
}

void JsonWriter::Number(uint64_t value) {
  BeforeValue();
  out_ << value;
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ << (value ? "true" : "false");
}

void JsonWriter::Null() {
  BeforeValue();
  out_ << "null";
}

}  // namespace orv
