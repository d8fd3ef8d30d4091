#include "listings/row_order.h"

#include <algorithm>
#include <numeric>

namespace orv {

namespace {

// A row as the sort moves it: a piece of its cell's key over the row's place in the order
// before the sort, so that words sort by the key and, within equal keys, keep that order.
constexpr unsigned kPlaceBits = 20;
constexpr uint64_t kPlaceMask = (uint64_t{1} << kPlaceBits) - 1;
constexpr uint64_t kPieceMask = (uint64_t{1} << kKeyPieceBits) - 1;
static_assert(kMaxWindowRows <= kPlaceMask + 1, "a place fits its bits");
static_assert(kKeyPieceBits + kPlaceBits <= 64, "a word holds both");

// A run this short is sorted by comparing its cells whole.
constexpr ptrdiff_t kShortRun = 16;

uint64_t PieceOf(uint64_t word) {
  return word >> kPlaceBits;
}

// Sorts the words of one column by their keys, a piece at a time (a most significant
// digit first radix sort, each digit a piece): by one piece, then each run of words that
// are alike in it by the next, until their keys end.
class KeySort {
 public:
  KeySort(const CellTable& table, const std::vector<uint32_t>& order, size_t column,
          ColumnKind kind, bool ascending)
      : table_(table),
        order_(order),
        column_(column),
        kind_(kind),
        ended_(ascending ? 0 : kPieceMask) {}

  // The words of the rows in `order`, sorted by the column; each keeps its place.
  void Sort(std::vector<uint64_t>& words) const {
    if (order_.size() == table_.Rows()) {
      // Every row: the first piece goes in row by row, as the cells lie in the table, the
      // words first holding each row's place.
      for (size_t place = 0; place < order_.size(); ++place) words[order_[place]] = place;
      for (size_t row = 0; row < words.size(); ++row) {
        words[row] = Key(table_.Cell(row, column_), 0) << kPlaceBits | words[row];
      }
    } else {
      for (size_t place = 0; place < order_.size(); ++place) {
        words[place] = Key(table_.Cell(order_[place], column_), 0) << kPlaceBits | place;
      }
    }
    SortRun(words.begin(), words.end(), 0, true);
  }

 private:
  using Iterator = std::vector<uint64_t>::iterator;

  uint64_t Key(CellView cell, size_t piece) const {
    const uint64_t key = KeyPiece(cell, kind_, piece);
    return ended_ == 0 ? key : kPieceMask - key;
  }
  CellView CellOf(uint64_t word) const {
    return table_.Cell(order_[static_cast<size_t>(word & kPlaceMask)], column_);
  }

  // [first, last) are alike in the pieces before `piece`; `keyed` when they hold it.
  void SortRun(Iterator first, Iterator last, size_t piece, bool keyed) const {
    while (last - first > 1) {
      if (last - first <= kShortRun) return SortShortRun(first, last);
      if (!keyed) {
        for (Iterator word = first; word != last; ++word) {
          *word = Key(CellOf(*word), piece) << kPlaceBits | (*word & kPlaceMask);
        }
      }
      keyed = false;
      std::sort(first, last);
      if (PieceOf(*first) == PieceOf(*(last - 1))) {
        // All alike: text that shares a long start, as names often do, goes on past all
        // of it at once.
        if (PieceOf(*first) == ended_) return;
        piece = NextPiece(first, last, piece);
        continue;
      }
      // Each run but the last is sorted here, the last by the loop, so that a long key
      // costs no depth.
      Iterator run = first;
      for (Iterator word = first + 1; word != last; ++word) {
        if (PieceOf(*word) == PieceOf(*run)) continue;
        if (PieceOf(*run) != ended_) SortRun(run, word, piece + 1, false);
        run = word;
      }
      if (PieceOf(*run) == ended_) return;
      first = run;
      ++piece;
    }
  }

  // A few words, by their whole cells; equal cells by their places.
  void SortShortRun(Iterator first, Iterator last) const {
    std::sort(first, last, [this](uint64_t x, uint64_t y) {
      const int order = CompareCells(CellOf(x), CellOf(y), kind_);
      if (order != 0) return ended_ == 0 ? order < 0 : order > 0;
      return (x & kPlaceMask) < (y & kPlaceMask);
    });
  }

  size_t NextPiece(Iterator first, Iterator last, size_t piece) const {
    if (kind_ != ColumnKind::kText) return piece + 1;
    const CellView lead = CellOf(*first);
    size_t common = SIZE_MAX;
    for (Iterator word = first + 1; word != last && common > piece + 1; ++word) {
      common = std::min(common, CommonKeyPieces(lead, CellOf(*word)));
    }
    return std::max(common, piece + 1);
  }

  const CellTable& table_;
  const std::vector<uint32_t>& order_;
  size_t column_;
  ColumnKind kind_;
  uint64_t ended_;  // the piece of a key that has ended
};

}  // namespace

void RowOrder::Reset(uint64_t rows) {
  rows_ = std::min(rows, kMaxWindowRows);
  sorted_ = false;
  order_.clear();
  order_.shrink_to_fit();
  filtered_ = false;
  filter_.clear();
  matches_.clear();
  matches_.shrink_to_fit();
  shown_.clear();
  shown_.shrink_to_fit();
}

void RowOrder::Sort(const CellTable& table, size_t column, bool ascending) {
  if (order_.empty()) {
    order_.resize(static_cast<size_t>(rows_));
    std::iota(order_.begin(), order_.end(), 0u);
  }
  // The shown rows are gathered again from the new order; meanwhile their room is free.
  shown_.clear();
  shown_.shrink_to_fit();
  sorted_ = true;
  sort_column_ = column;
  sort_ascending_ = ascending;
  sort_kind_ = KindOfColumn(table, column);
  SortRows(table, order_);
  if (filtered_) CollectShown();
}

void RowOrder::SortRows(const CellTable& table, std::vector<uint32_t>& rows) const {
  std::vector<uint64_t> words(rows.size());
  KeySort(table, rows, sort_column_, sort_kind_, sort_ascending_).Sort(words);
  for (uint64_t& word : words) word = rows[static_cast<size_t>(word & kPlaceMask)];
  std::copy(words.begin(), words.end(), rows.begin());
}

void RowOrder::Grow(const CellTable& table, size_t columns) {
  const uint64_t before = rows_;
  rows_ = std::min(table.Rows(), kMaxWindowRows);
  if (rows_ <= before) return;
  if (sorted_) {
    // The new rows in order among themselves, then merged in after the rows before them
    // that have equal cells, as a sort of the whole would place them.
    std::vector<uint32_t> added(static_cast<size_t>(rows_ - before));
    std::iota(added.begin(), added.end(), static_cast<uint32_t>(before));
    SortRows(table, added);
    std::vector<uint32_t> merged(order_.size() + added.size());
    std::merge(order_.begin(), order_.end(), added.begin(), added.end(), merged.begin(),
               [&](uint32_t x, uint32_t y) {
                 const int order = CompareCells(table.Cell(x, sort_column_),
                                                table.Cell(y, sort_column_), sort_kind_);
                 return sort_ascending_ ? order < 0 : order > 0;
               });
    order_ = std::move(merged);
  }
  if (!filtered_) return;
  matches_.resize(static_cast<size_t>((rows_ + 63) / 64), 0);
  for (uint64_t row = before; row < rows_; ++row) {
    if (RowMatches(table, columns, row)) {
      matches_[static_cast<size_t>(row / 64)] |= uint64_t{1} << (row % 64);
    }
  }
  CollectShown();
}

void RowOrder::Filter(const CellTable& table, size_t columns, std::u16string_view text) {
  std::u16string folded = FoldCase(text);
  if (folded.empty()) {
    filtered_ = false;
    filter_.clear();
    matches_.clear();
    shown_.clear();
    shown_.shrink_to_fit();
    return;
  }
  // A text that holds the last one matches only rows that it matched: typing on narrows.
  const bool narrowing = filtered_ && folded.find(filter_) != std::u16string::npos;
  if (!narrowing) matches_.assign(static_cast<size_t>((rows_ + 63) / 64), 0);
  for (uint64_t row = 0; row < rows_; ++row) {
    if (narrowing && !Matches(row)) continue;
    const bool match = RowMatches(table, columns, row, folded);
    uint64_t& word = matches_[static_cast<size_t>(row / 64)];
    const uint64_t bit = uint64_t{1} << (row % 64);
    word = match ? word | bit : word & ~bit;
  }
  filtered_ = true;
  filter_ = std::move(folded);
  CollectShown();
}

bool RowOrder::RowMatches(const CellTable& table, size_t columns, uint64_t row,
                          std::u16string_view folded) const {
  for (size_t column = 0; column < columns; ++column) {
    if (CellContains(table.Cell(row, column), folded)) return true;
  }
  return false;
}

void RowOrder::CollectShown() {
  shown_.clear();
  for (uint64_t index = 0; index < rows_; ++index) {
    const uint64_t row = order_.empty() ? index : order_[static_cast<size_t>(index)];
    if (Matches(row)) shown_.push_back(static_cast<uint32_t>(row));
  }
}

uint64_t RowOrder::IndexOf(uint64_t row) const {
  for (uint64_t index = 0; index < Shown(); ++index) {
    if (RowAt(index) == row) return index;
  }
  return Shown();
}

size_t RowOrder::MemoryBytes() const {
  return order_.capacity() * sizeof(uint32_t) + shown_.capacity() * sizeof(uint32_t) +
         matches_.capacity() * sizeof(uint64_t);
}

}  // namespace orv
