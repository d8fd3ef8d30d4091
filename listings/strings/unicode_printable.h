// Which code points the Unicode forms of the strings table take as printable: letters,
// marks, numbers, punctuation, symbols and the space separators, as the Unicode database
// gives their general categories; no controls, format characters, surrogates, private
// use or unassigned code points. Each has a class: the writing system whose blocks hold
// it, shared by all of them, or neither.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// 0 for a code point that is not printable.
enum CharacterClass : uint8_t {
  kNotPrintable = 0,
  kOtherCharacter = 1,   // above U+00FF, in no writing system: a symbol, say
  kSharedCharacter = 2,  // U+00FF or below, punctuation and symbols that every script uses
  kFirstWritingSystem = 3,
};

struct CodeRange {
  uint32_t first;
  uint32_t last;
  uint8_t character_class;
};

// Ascending and apart, from scripts/make-printable-table.py.
extern const CodeRange kPrintableRanges[];
extern const size_t kPrintableRangeCount;

// The classes of the Basic Multilingual Plane as a table, made once: the scan asks for
// every unit it reads.
class PrintableTable {
 public:
  static const PrintableTable& Get();
  uint8_t ClassOf(uint32_t code_point) const {
    return code_point < 0x10000 ? classes_[code_point] : ClassAbove(code_point);
  }

 private:
  PrintableTable();
  static uint8_t ClassAbove(uint32_t code_point);
  uint8_t classes_[0x10000] = {};
};

}  // namespace orv
