// Which code points the Unicode forms of the strings table take as printable: letters,
// marks, numbers, punctuation, symbols and the space separators, as the Unicode database
// gives their general categories; no controls, format characters, surrogates, private
// use or unassigned code points.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

struct CodeRange {
  uint32_t first;
  uint32_t last;
};

// Ascending and apart, from scripts/make-printable-table.py.
extern const CodeRange kPrintableRanges[];
extern const size_t kPrintableRangeCount;

// The Basic Multilingual Plane as a table of bits, one per code point, made once: the
// scan asks for every unit it reads.
class PrintableTable {
 public:
  static const PrintableTable& Get();
  bool Has(uint32_t code_point) const {
    return code_point < 0x10000 ? (bits_[code_point >> 3] >> (code_point & 7)) & 1
                                : HasAbove(code_point);
  }

 private:
  PrintableTable();
  static bool HasAbove(uint32_t code_point);
  uint8_t bits_[0x10000 / 8] = {};
};

}  // namespace orv
