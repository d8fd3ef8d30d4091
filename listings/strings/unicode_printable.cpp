/*
 * Spreads the sorted ranges below U+10000 into a table once, on the first Get, and finds the class
 * of higher code points by binary search.
 */
#include "listings/strings/unicode_printable.h"

#include <algorithm>

namespace orv {

const PrintableTable& PrintableTable::Get() {
  static const PrintableTable table;
  return table;
}

PrintableTable::PrintableTable() {
  for (size_t i = 0; i < kPrintableRangeCount && kPrintableRanges[i].first < 0x10000; ++i) {
    // A range that runs past U+FFFF is cut to the table's end.
    const uint32_t last = std::min<uint32_t>(kPrintableRanges[i].last, 0xFFFF);
    for (uint32_t c = kPrintableRanges[i].first; c <= last; ++c)
      classes_[c] = kPrintableRanges[i].character_class;
  }
}

uint8_t PrintableTable::ClassAbove(uint32_t code_point) {
  const CodeRange* end = kPrintableRanges + kPrintableRangeCount;
  const CodeRange* after =
      std::upper_bound(kPrintableRanges, end, code_point,
                       [](uint32_t value, const CodeRange& range) { return value < range.first; });
  // The range before `after` is the last to start at or below code_point, which may still lie in
  // the gap behind it.
  if (after == kPrintableRanges || code_point > (after - 1)->last) return kNotPrintable;
  return (after - 1)->character_class;
}

}  // namespace orv
