// A small strict JSON reader for the dump tool's tests: it rejects anything that is not
// JSON, so a test that parses the output also checks that it is well-formed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::test {

struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  bool boolean = false;
  uint64_t number = 0;
  std::string text;  // UTF-8
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;  // in document order

  bool Has(std::string_view key) const;
  // The member `key`, or a null value when there is none.
  const JsonValue& operator[](std::string_view key) const;
  const JsonValue& operator[](size_t index) const { return items.at(index); }
  bool IsNull() const { return type == Type::kNull; }
};

// Parses one complete document (whitespace around it allowed); false on any error.
bool ParseJson(std::string_view text, JsonValue& value);

}  // namespace orv::test
