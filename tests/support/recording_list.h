// A sink that keeps what a listing gave it, for tests to compare cell by cell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listings/export_listing.h"
#include "listings/row_sink.h"

namespace orv::test {

class RecordingSink final : public ExportSink {
 public:
  // `row_limit` < 0: no limit; else the sink refuses every row past that many.
  explicit RecordingSink(int64_t row_limit = -1) : row_limit_(row_limit) {}

  bool Row(const CellView* cells, size_t count) override;
  void Field(ExportField field, CellView text) override;
  void ExpectRows(uint64_t count) override {
    expected_rows = static_cast<int64_t>(count);
    rows_before_expected = rows.size();
  }

  // The rows in UTF-8, which test failures print readably.
  std::vector<std::vector<std::string>> Utf8() const;
  const std::u16string& FieldText(ExportField field) const {
    return fields[static_cast<size_t>(field)];
  }

  std::vector<std::vector<std::u16string>> rows;
  uint64_t refused = 0;  // rows offered past the limit
  std::array<std::u16string, kExportFieldCount> fields;
  std::vector<ExportField> field_order;  // the fields in the order they came
  // The last row count announced (-1: none), and the rows listed before it.
  int64_t expected_rows = -1;
  size_t rows_before_expected = 0;

 private:
  int64_t row_limit_;
};

}  // namespace orv::test
