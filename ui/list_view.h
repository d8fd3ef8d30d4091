// Report lists on list-view controls: the columns from a table of {header, width}, and
// the rows of a fill held in a table of cells behind a virtual list (LVS_OWNERDATA), which
// asks for the cells it draws.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "listings/cell_table.h"
#include "listings/row_sink.h"

// Gives `list` full-row selection and grid lines, then inserts the columns, column i
// at index i as sub-item i, left-aligned. False as soon as the list refuses a column;
// the columns after it are not inserted.
bool SetUpReportList(HWND list, const orv::ColumnSpec* columns, size_t count);

template <size_t N>
bool SetUpReportList(HWND list, const std::array<orv::ColumnSpec, N>& columns) {
  return SetUpReportList(list, columns.data(), N);
}

// A virtual list view and the rows it shows. Its window procedure hands the list's
// notifications to OnNotify. Besides the cells, it copies the selected rows (Ctrl+C) and
// selects all rows (Ctrl+A).
class VirtualList {
 public:
  // Sets up `list` as SetUpReportList does and shows no row; false as that does.
  template <size_t N>
  bool SetUp(HWND list, const std::array<orv::ColumnSpec, N>& columns) {
    return SetUp(list, columns.data(), N);
  }
  bool SetUp(HWND list, const orv::ColumnSpec* columns, size_t count);
  // Puts `columns` in place of the list's columns, with no row: a list that shows one
  // table or another.
  bool SetColumns(const orv::ColumnSpec* columns, size_t count);

  // An empty table for a fill, with the list's columns.
  std::unique_ptr<orv::CellTable> NewTable() const;
  // Shows `table`'s rows in place of the ones before.
  void Show(std::unique_ptr<orv::CellTable> table);
  void Clear() { Show(NewTable()); }

  HWND Window() const { return list_; }
  const orv::CellTable& Table() const { return *table_; }
  // The table shown, for a fill that adds rows to it as they come; Grown() then shows
  // them, where the list stands.
  orv::CellTable& Rows() { return *table_; }
  void Grown();

  // Answers `header` when it comes from this list: the text of a cell it asks for, and
  // the keys. False for any other notification.
  bool OnNotify(const NMHDR& header);

 private:
  void CopySelectedRows() const;

  HWND list_ = nullptr;
  std::vector<std::wstring> headers_;
  std::unique_ptr<orv::CellTable> table_;
};

// The rows of one fill: a fresh table, which the list shows when the fill ends, however
// it ends, so that a fill that fails part way shows the rows it has.
class ListFill {
 public:
  explicit ListFill(VirtualList& list) : list_(list), table_(list.NewTable()) {}
  ~ListFill() { list_.Show(std::move(table_)); }
  ListFill(const ListFill&) = delete;
  ListFill& operator=(const ListFill&) = delete;

  orv::CellTable& Rows() { return *table_; }

 private:
  VirtualList& list_;
  std::unique_ptr<orv::CellTable> table_;
};
