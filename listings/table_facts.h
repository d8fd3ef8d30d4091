// What a listing's header says of its table, next to its columns: its one name, its shape,
// its columns, its listing and the directory row that opens it. The registry of tables
// (listings/table_registry.cpp) puts these facts in the dump's order with its policy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "image/image_context.h"
#include "listings/listing_options.h"
#include "listings/row_sink.h"

namespace orv {

// How a table goes out. The dump and the windows show a table of plain rows from its
// facts alone; the other shapes keep code of their own.
enum class TableShape {
  kSummary,      // the sixteen values of the header summary
  kRows,         // rows alone, listed by `rows`
  kDescriptors,  // rows listed by `rows`, then each row's thunks, listed by `thunks`
  kExports,      // the export directory's fields, then its rows
};

using RowListing = ListingResult (*)(ImageContext& image, RowSink& sink);
// The thunks of descriptor `index`, the index of its row.
using ThunkListing = ListingResult (*)(ImageContext& image, uint64_t index, RowSink& sink);
// A listing that the dump's options change.
using OptionListing = ListingResult (*)(ImageContext& image, const ListingOptions& options,
                                        RowSink& sink);

struct TableColumns {
  const ColumnSpec* specs = nullptr;
  size_t count = 0;
};
template <size_t N>
constexpr TableColumns ColumnsOf(const std::array<ColumnSpec, N>& columns) {
  return {columns.data(), N};
}

// No directory row opens the table.
inline constexpr int kNoDirectory = -1;

struct TableListing {
  RowListing rows = nullptr;      // kRows and kDescriptors
  ThunkListing thunks = nullptr;  // kDescriptors, in the columns kImportThunkColumns
  const char* thunks_title = "";  // kDescriptors: the text's heading of one row's thunks
  // kRows: what the dump lists in place of `rows`, with its options.
  OptionListing with_options = nullptr;
};

struct TableFacts {
  // The table's one name, in lower case with spaces ("file header"): the dump's text
  // heading, and with "-" or "_" for the spaces its option (--file-header) and JSON key
  // (file_header).
  const char* name;
  TableShape shape;
  // In the windows (pixel widths) and in the dump's text (character widths); none for
  // the summary.
  TableColumns columns;
  TableListing listing;
  // The data directory entry whose row in the optional header window opens the table on a
  // double-click. A directory that holds several tables opens one of them (the base
  // relocations open their entries, the security directory the signatures), and tables
  // found otherwise (the headers, the fingerprints, the resources' kinds) have none.
  int directory = kNoDirectory;
};

// The facts of a table of plain rows.
template <size_t N>
constexpr TableFacts RowsTable(const char* name, const std::array<ColumnSpec, N>& columns,
                               RowListing rows, int directory = kNoDirectory) {
  return {name, TableShape::kRows, ColumnsOf(columns), {rows}, directory};
}

}  // namespace orv
