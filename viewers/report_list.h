// What a listing writes into: a report list with a running row index. The windows put
// a list view behind it, the dump tool a printer.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct ColumnSpec {
  const char16_t* header;
  int width;  // pixels
};

class ReportList {
 public:
  virtual ~ReportList() = default;
  // Row `row` (the running count: 0, 1, 2, ...) with the text of column 0. The count
  // comes from the file, so it is 64-bit: a table as long as the file allows never wraps.
  virtual void InsertRow(uint64_t row, std::u16string_view column0) = 0;
  // The text of column `column` (1 and up) of a row already inserted.
  virtual void SetCell(uint64_t row, int column, std::u16string_view text) = 0;
  virtual void DeleteAllRows() = 0;
  // Said before the rows when the listing knows how many there will be, so that a list
  // can make room for them at once; it may list fewer.
  virtual void ExpectRows(uint64_t /*count*/) {}
  // Asked before every row; a printer with a row limit says no, and the listing ends.
  virtual bool WantsMoreRows() { return true; }
};

}  // namespace orv
