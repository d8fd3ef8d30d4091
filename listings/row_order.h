// The order in which a list shows the rows of its table, and which of them it shows:
// sorted by a column, filtered by a text that a row's cells contain, or both. It holds
// row numbers only, four bytes a row, never a copy of the cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listings/cell_order.h"
#include "listings/cell_table.h"

namespace orv {

class RowOrder {
 public:
  // Every one of `rows` rows in the table's own order, none left out: no sort, no filter.
  void Reset(uint64_t rows);

  // Sorts the rows by `column` of `table` as CompareCells orders its cells, ascending or
  // descending, stably: rows with equal cells keep the order they had, so that the order
  // of an earlier sort lives on within them. The filter stays.
  void Sort(const CellTable& table, size_t column, bool ascending);

  // Shows only the rows one of whose first `columns` cells contains `text`, ignoring
  // case; every row for an empty text. The sort stays.
  void Filter(const CellTable& table, size_t columns, std::u16string_view text);

  // Takes in the rows that `table` has gained at its end: in the sort's order, after the
  // rows with equal cells (the column's kind stays what it was at the sort), and shown
  // when they match the filter.
  void Grow(const CellTable& table, size_t columns);

  uint64_t Total() const { return rows_; }
  uint64_t Shown() const { return filtered_ ? shown_.size() : rows_; }
  // The table's row that is shown at `index`, below Shown().
  uint64_t RowAt(uint64_t index) const {
    if (filtered_) return shown_[static_cast<size_t>(index)];
    return order_.empty() ? index : order_[static_cast<size_t>(index)];
  }
  // Where table row `row` is shown, or Shown() when the filter leaves it out.
  uint64_t IndexOf(uint64_t row) const;
  // Bytes held for the order and the filter.
  size_t MemoryBytes() const;

 private:
  bool Matches(uint64_t row) const {
    return (matches_[static_cast<size_t>(row / 64)] >> (row % 64)) & 1;
  }
  // shown_ anew from the order and the matches.
  void CollectShown();
  // `rows` in the sort's order.
  void SortRows(const CellTable& table, std::vector<uint32_t>& rows) const;
  bool RowMatches(const CellTable& table, size_t columns, uint64_t row,
                  std::u16string_view folded) const;
  bool RowMatches(const CellTable& table, size_t columns, uint64_t row) const {
    return RowMatches(table, columns, row, filter_);
  }

  uint64_t rows_ = 0;
  bool sorted_ = false;  // order_ holds a sort, by these:
  size_t sort_column_ = 0;
  bool sort_ascending_ = true;
  ColumnKind sort_kind_ = ColumnKind::kText;
  std::vector<uint32_t> order_;    // every row, in the sorted order; empty: the table's
  bool filtered_ = false;          // a filter text is set
  std::u16string filter_;          // folded
  std::vector<uint64_t> matches_;  // one bit per row of the table: its cells hold filter_
  std::vector<uint32_t> shown_;    // the rows that match, in the order
};

}  // namespace orv
