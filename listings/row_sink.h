// What a listing writes into: whole rows, one call each. The windows keep them in a
// table of cells behind a virtual list view; the dump tool prints them as they come.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "image/layout.h"

namespace orv {

using CellView = std::u16string_view;

struct ColumnSpec {
  const char16_t* header;
  int width;  // pixels, in a window's list
  // The usual width of a cell in the dump's text, in characters (8 for a hexadecimal
  // double word); a column is as wide as the larger of this and its header. Lists that
  // the dump does not print leave it 0.
  size_t text_width = 0;
};

class RowSink {
 public:
  virtual ~RowSink() = default;
  // The cells of the next row, in column order, valid during the call only. False when
  // the sink takes no more rows: the row was not taken, and the listing ends.
  virtual bool Row(const CellView* cells, size_t count) = 0;
  // Said before the rows when the listing knows how many there will be at most, so that
  // a table can make room for them at once.
  virtual void ExpectRows(uint64_t /*count*/) {}
  // How many more rows the sink takes at most, so that a listing prepares no more: the
  // export listing looks up the names of these rows only.
  virtual uint64_t RowsLeft() const { return UINT64_MAX; }

  template <size_t N>
  bool Row(const std::array<CellView, N>& cells) {
    return Row(cells.data(), N);
  }
};

// What a listing found, for its caller to show or print.
struct ListingResult {
  // False when the table's data directory entry is absent: nothing was listed.
  bool present = true;
  // The rows the sink took.
  uint64_t rows = 0;
  // Translations that found no section for their address, in the rows taken and in
  // what the listing read to find them.
  uint64_t failed_translations = 0;
  // The sink refused a row.
  bool stopped = false;
  // The export listing's name search ended at kNameSearchBudget with a listed function
  // still unnamed: a name further on in the table was not looked for.
  bool names_cut = false;
  // How much of the section table the listing read (the section listing only): headers
  // past the end of the file are left out.
  SectionTableCut section_table;
  // The FormatNotice bits of what the listing met, each to be said once.
  uint32_t notices = 0;
};

// Counts the failed translations of one listing: those of the row being read count only
// once the sink has taken the row.
class FailureCount {
 public:
  // The value of a translation, its failure counted for the row being read.
  template <typename Translated>
  auto Take(const Translated& translated) {
    if (!translated.found) ++row_;
    return translated.value;
  }
  // A failure outside any row (finding the table): it always counts.
  template <typename Translated>
  auto TakeNow(const Translated& translated) {
    if (!translated.found) ++taken_;
    return translated.value;
  }
  // Hands the row's cells to `sink`; true when it took them.
  template <size_t N>
  bool Emit(RowSink& sink, const std::array<CellView, N>& cells, ListingResult& result) {
    return Emit(sink, cells.data(), N, result);
  }
  bool Emit(RowSink& sink, const CellView* cells, size_t count, ListingResult& result) {
    const uint64_t failed = row_;
    row_ = 0;
    if (!sink.Row(cells, count)) {
      result.stopped = true;
      return false;
    }
    taken_ += failed;
    ++result.rows;
    return true;
  }
  uint64_t Total() const { return taken_; }

 private:
  uint64_t taken_ = 0;
  uint64_t row_ = 0;
};

// Hands a listing's fixed rows to `sink` in order, up to the first one it refuses.
template <size_t N, size_t M>
ListingResult EmitRows(RowSink& sink, const std::array<CellView, N> (&rows)[M]) {
  ListingResult result;
  FailureCount failures;
  for (const auto& row : rows) {
    if (!failures.Emit(sink, row, result)) break;
  }
  return result;
}

}  // namespace orv
