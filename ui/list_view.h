// Report lists on list-view controls: the columns from a table of {header, width}, and
// the rows of a listing inserted at the running index.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>

#include "listings/row_sink.h"

// Gives `list` full-row selection and grid lines, then inserts the columns, column i
// at index i as sub-item i, left-aligned. False as soon as the list refuses a column;
// the columns after it are not inserted.
bool SetUpReportList(HWND list, const orv::ColumnSpec* columns, size_t count);

template <size_t N>
bool SetUpReportList(HWND list, const std::array<orv::ColumnSpec, N>& columns) {
  return SetUpReportList(list, columns.data(), N);
}

// The rows of one fill. Redraw is held off while the object lives, so that a long
// listing paints once at the end; a listing that knows its row count has the list make
// room for all of them at once.
class ListViewRows : public orv::RowSink {
 public:
  explicit ListViewRows(HWND list);
  ~ListViewRows() override;
  ListViewRows(const ListViewRows&) = delete;
  ListViewRows& operator=(const ListViewRows&) = delete;

  // The next row, inserted with its first cell and then given the others.
  bool Row(const orv::CellView* cells, size_t count) override;
  void InsertRow(uint64_t row, std::u16string_view column0);
  void SetCell(uint64_t row, int column, std::u16string_view text);
  void DeleteAllRows();
  void ExpectRows(uint64_t count) override;

 private:
  HWND list_;
  uint64_t rows_ = 0;
};
