// The rows of one fill as a window keeps them: every cell's text in a few large blocks,
// found by the row and the column. A list that holds a count and asks for the cells it
// draws needs nothing more; the list view itself stores no item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "listings/row_sink.h"

namespace orv {

// A window shows at most this many rows of one listing, and cells of this many code
// units in all (128 MiB): a damaged table could offer a row, with a name of 255
// characters, for every few bytes of the file.
inline constexpr uint64_t kMaxWindowRows = 1000000;
inline constexpr uint64_t kMaxWindowText = 64 * 1024 * 1024;

class CellTable final : public RowSink {
 public:
  // At most 255 columns.
  explicit CellTable(size_t columns, uint64_t row_limit = kMaxWindowRows,
                     uint64_t text_limit = kMaxWindowText);

  // Takes the row unless `row_limit` rows are held already, or its cells would take the
  // text past `text_limit`; then the table is cut.
  bool Row(const CellView* cells, size_t count) override;
  using RowSink::Row;
  void ExpectRows(uint64_t count) override;
  uint64_t RowsLeft() const override { return row_limit_ - rows_; }

  size_t Columns() const { return columns_; }
  uint64_t Rows() const { return rows_; }
  // Empty past the row's last cell or the table's last row.
  CellView Cell(uint64_t row, size_t column) const;
  // How many cells the row was given, up to Columns(); 0 past the last row.
  size_t CellCount(uint64_t row) const {
    return row < rows_ ? cell_counts_[static_cast<size_t>(row)] : 0;
  }
  // Whether a row past the limit was offered and refused.
  bool Cut() const { return cut_; }

 private:
  // Blocks of text that never move once written, so that growing the table copies no
  // text; a row's cells lie in one block.
  static constexpr size_t kBlockUnits = 64 * 1024;
  char16_t* Room(size_t units);

  size_t columns_;
  uint64_t row_limit_;
  uint64_t text_limit_;
  uint64_t rows_ = 0;
  uint64_t text_units_ = 0;
  bool cut_ = false;
  std::vector<std::unique_ptr<char16_t[]>> blocks_;
  size_t block_size_ = 0;  // the units of the last block in use
  size_t block_used_ = 0;
  // Where each row begins, and where each of its cells ends, as block * kBlockUnits plus
  // the unit within the block: a cell begins where the one before it in its row ended.
  std::vector<uint64_t> row_starts_;
  std::vector<uint32_t> cell_ends_;   // within the row's block
  std::vector<uint8_t> cell_counts_;  // the cells given, of each row
};

}  // namespace orv
