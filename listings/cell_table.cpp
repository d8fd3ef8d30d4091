#include "listings/cell_table.h"

#include <algorithm>

namespace orv {

CellTable::CellTable(size_t columns, uint64_t row_limit, uint64_t text_limit)
    : columns_(std::min<size_t>(columns, UINT8_MAX)),
      row_limit_(row_limit),
      text_limit_(text_limit) {}

char16_t* CellTable::Room(size_t units) {
  if (blocks_.empty() || block_size_ - block_used_ < units) {
    // A row longer than a block (cells of a few hundred units each never make one) gets
    // a block of its own size.
    block_size_ = std::max(kBlockUnits, units);
    blocks_.push_back(std::make_unique<char16_t[]>(block_size_));
    block_used_ = 0;
  }
  return blocks_.back().get() + block_used_;
}

bool CellTable::Row(const CellView* cells, size_t count) {
  count = std::min(count, columns_);
  size_t length = 0;
  for (size_t i = 0; i < count; ++i) length += cells[i].size();
  if (rows_ >= row_limit_ || text_units_ + length > text_limit_) {
    cut_ = true;
    return false;
  }
  char16_t* out = Room(length);
  row_starts_.push_back(uint64_t{blocks_.size() - 1} * kBlockUnits + block_used_);
  size_t end = block_used_;
  for (size_t i = 0; i < columns_; ++i) {
    if (i < count) {
      out = std::copy(cells[i].begin(), cells[i].end(), out);
      end += cells[i].size();
    }
    cell_ends_.push_back(static_cast<uint32_t>(end));
  }
  block_used_ = end;
  cell_counts_.push_back(static_cast<uint8_t>(count));
  text_units_ += length;
  ++rows_;
  return true;
}

void CellTable::ExpectRows(uint64_t count) {
  const auto rows = static_cast<size_t>(std::min(count, row_limit_));
  row_starts_.reserve(rows);
  cell_ends_.reserve(rows * columns_);
  cell_counts_.reserve(rows);
}

CellView CellTable::Cell(uint64_t row, size_t column) const {
  if (row >= rows_ || column >= columns_) return {};
  const uint64_t start = row_starts_[static_cast<size_t>(row)];
  const char16_t* block = blocks_[static_cast<size_t>(start / kBlockUnits)].get();
  const size_t at = static_cast<size_t>(row) * columns_ + column;
  const size_t begin = column == 0 ? static_cast<size_t>(start % kBlockUnits) : cell_ends_[at - 1];
  return {block + begin, cell_ends_[at] - begin};
}

}  // namespace orv
