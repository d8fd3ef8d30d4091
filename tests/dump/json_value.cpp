/*
 * Turns JSON text into a JsonValue tree by recursive descent, and looks members up in the result.
 * ParseJson clears the target and runs a Parser over the text; Document reads one value, and Value
 * picks a reader by the first character, with Array and Object calling back into Value for their
 * children. The readers share one position that moves forward, and the first false ends the whole
 * parse, leaving the target partly filled.
 */
#include "tests/dump/json_value.h"

#include "image/text.h"

namespace orv::test {

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool Document(JsonValue& value) {
    SkipSpace();
    if (!Value(value)) return false;
    SkipSpace();
    return pos_ == text_.size();
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  // Matches a prefix only: in "nullx" the word is consumed and the caller then fails on the x.
  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  // Needs a freshly made `value`: null sets no field, false leaves `boolean` as it was, and Number
  // adds digits to what `number` holds.
  bool Value(JsonValue& value) {
    if (pos_ >= text_.size()) return false;
    char c = text_[pos_];
    if (c == '{') return Object(value);
    if (c == '[') return Array(value);
    if (c == '"') {
      value.type = JsonValue::Type::kString;
      return String(value.text);
    }
    if (c >= '0' && c <= '9') return Number(value);
    if (Literal("null")) return true;
    value.type = JsonValue::Type::kBool;
    if (Literal("true")) return value.boolean = true;
    return Literal("false");
  }
  // Reads digits only. In "1.5" it stops at the point, which no caller accepts next; "-1" never
  // gets here, as Value has no case for the sign.
  bool Number(JsonValue& value) {
    value.type = JsonValue::Type::kNumber;
    // A zero may stand alone but not lead: "0" passes, "07" fails.
    if (text_[pos_] == '0' && pos_ + 1 < text_.size() && text_[pos_ + 1] >= '0' &&
        text_[pos_ + 1] <= '9')
      return false;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
      value.number = value.number * 10 + static_cast<uint64_t>(text_[pos_++] - '0');
    return true;
  }
  bool Hex4(uint32_t& unit) {
    if (pos_ + 4 > text_.size()) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_++];
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return false;
      // For "00e9" the unit goes 0, 0, 14, then 14 * 16 + 9 = 233.
      unit = unit * 16 + static_cast<uint32_t>(digit);
    }
    return true;
  }
  bool String(std::string& out) {
    ++pos_;  // the opening quote
    std::u16string escaped;
    auto flush = [&] {
      out += ToUtf8(escaped);
      escaped.clear();
    };
    while (pos_ < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c < 0x20) return false;
      if (c == '"') {
        ++pos_;
        flush();
        return true;
      }
      if (c != '\\') {
        // Pending escapes go out before the plain byte, which keeps the text in order.
        flush();
        out += static_cast<char>(c);
        ++pos_;
        continue;
      }
      if (++pos_ >= text_.size()) return false;
      char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          escaped += static_cast<char16_t>(e);
          break;
        case 'b':
          escaped += u'\b';
          break;
        case 'f':
          escaped += u'\f';
          break;
        case 'n':
          escaped += u'\n';
          break;
        case 'r':
          escaped += u'\r';
          break;
        case 't':
          escaped += u'\t';
          break;
        case 'u': {
          uint32_t unit;
          if (!Hex4(unit)) return false;
          escaped += static_cast<char16_t>(unit);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  bool Array(JsonValue& value) {
    value.type = JsonValue::Type::kArray;
    ++pos_;
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
    while (true) {
      value.items.emplace_back();
      SkipSpace();
      // A value must follow each comma, so "[1,]" fails here on the bracket.
      if (!Value(value.items.back())) return false;
      SkipSpace();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == ']') return ++pos_, true;
      if (text_[pos_++] != ',') return false;
    }
  }
  bool Object(JsonValue& value) {
    value.type = JsonValue::Type::kObject;
    ++pos_;
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
    while (true) {
      SkipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '"') return false;
      std::string key;
      if (!String(key)) return false;
      SkipSpace();
      if (pos_ >= text_.size() || text_[pos_++] != ':') return false;
      SkipSpace();
      // Duplicate keys are all kept, in order; lookup by key finds the first.
      value.members.emplace_back(key, JsonValue());
      if (!Value(value.members.back().second)) return false;
      SkipSpace();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == '}') return ++pos_, true;
      if (text_[pos_++] != ',') return false;
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

bool JsonValue::Has(std::string_view key) const {
  for (const auto& member : members)
    if (member.first == key) return true;
  return false;
}

const JsonValue& JsonValue::operator[](std::string_view key) const {
  // Static, so the returned reference stays valid and lookups can be chained through an absent
  // member.
  static const JsonValue kNull;
  for (const auto& member : members)
    if (member.first == key) return member.second;
  return kNull;
}

bool ParseJson(std::string_view text, JsonValue& value) {
  value = JsonValue();
  return Parser(text).Document(value);
}

}  // namespace orv::test
