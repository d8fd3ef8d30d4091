#include "listings/cell_table.h"

#include <algorithm>

namespace orv {

CellTable::CellTable(size_t columns, uint64_t row_limit, uint64_t text_limit)
    : columns_(columns), row_limit_(row_limit), text_limit_(text_limit) {}

bool CellTable::Row(const CellView* cells, size_t count) {
  uint64_t length = 0;
  for (size_t i = 0; i < count && i < columns_; ++i) length += cells[i].size();
  if (rows_ >= row_limit_ || text_.size() + length > text_limit_) {
    cut_ = true;
    return false;
  }
  for (size_t i = 0; i < columns_; ++i) {
    if (i < count) text_.insert(text_.end(), cells[i].begin(), cells[i].end());
    ends_.push_back(static_cast<uint32_t>(text_.size()));
  }
  ++rows_;
  return true;
}

void CellTable::ExpectRows(uint64_t count) {
  const uint64_t rows = std::min(count, row_limit_);
  ends_.reserve(static_cast<size_t>(rows * columns_));
}

CellView CellTable::Cell(uint64_t row, size_t column) const {
  if (row >= rows_ || column >= columns_) return {};
  const size_t at = static_cast<size_t>(row) * columns_ + column;
  const uint32_t begin = at == 0 ? 0 : ends_[at - 1];
  return {text_.data() + begin, ends_[at] - begin};
}

}  // namespace orv
