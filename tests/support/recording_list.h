// Report lists that keep what a listing wrote, for tests to compare cell by cell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewers/export_listing.h"
#include "viewers/report_list.h"

namespace orv::test {

// The rows a listing wrote, and anything it did out of turn.
struct RecordedRows {
  void InsertRow(uint64_t row, std::u16string_view column0);
  void SetCell(uint64_t row, int column, std::u16string_view text);
  void DeleteAllRows();
  // The rows in UTF-8, which test failures print readably.
  std::vector<std::vector<std::string>> Utf8() const;

  std::vector<std::vector<std::u16string>> rows;
  int deletions = 0;
  // Rows inserted at another index than the running count, or cells set on rows that do
  // not exist or out of column order.
  std::vector<std::string> misuse;
};

class RecordingList final : public ReportList {
 public:
  // `row_limit` < 0: no limit.
  explicit RecordingList(int row_limit = -1) : row_limit_(row_limit) {}
  void InsertRow(uint64_t row, std::u16string_view column0) override {
    data.InsertRow(row, column0);
  }
  void SetCell(uint64_t row, int column, std::u16string_view text) override {
    data.SetCell(row, column, text);
  }
  void DeleteAllRows() override { data.DeleteAllRows(); }
  bool WantsMoreRows() override;

  const std::vector<std::vector<std::u16string>>& Rows() const { return data.rows; }

  RecordedRows data;
  int row_questions = 0;

 private:
  int row_limit_;
};

class RecordingExportView final : public ExportView {
 public:
  void InsertRow(uint64_t row, std::u16string_view column0) override {
    data.InsertRow(row, column0);
  }
  void SetCell(uint64_t row, int column, std::u16string_view text) override {
    data.SetCell(row, column, text);
  }
  void DeleteAllRows() override { data.DeleteAllRows(); }
  void SetField(ExportField field, std::u16string_view text) override;
  void ExpectRows(uint64_t count) override {
    expected_rows = static_cast<int64_t>(count);
    rows_before_expected = data.rows.size();
  }

  const std::vector<std::vector<std::u16string>>& Rows() const { return data.rows; }
  const std::u16string& Field(ExportField field) const {
    return fields[static_cast<size_t>(field)];
  }

  RecordedRows data;
  std::array<std::u16string, kExportFieldCount> fields;
  // The fields in the order they were set.
  std::vector<ExportField> field_order;
  // The last row count announced (-1: none), and the rows listed before it.
  int64_t expected_rows = -1;
  size_t rows_before_expected = 0;
};

}  // namespace orv::test
