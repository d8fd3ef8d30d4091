// Every table that Orvaldin lists, one entry each: its names in the dump (option, JSON
// key, text title, words in --help), its columns, its listing, and where the windows
// find it. The dump's command line, usage text, writers and default set read the entries,
// and so does the windows' generic table window: a table of plain rows is its listing and
// its entry, nothing more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "image/image_context.h"
#include "listings/listing_options.h"
#include "listings/row_sink.h"

namespace orv {

// How a table goes out. The dump and the windows show a table of plain rows from its
// entry alone; the other shapes keep code of their own.
enum class TableShape {
  kSummary,      // the sixteen values of the header summary
  kRows,         // rows alone, listed by `rows`
  kDescriptors,  // rows listed by `rows`, then each row's thunks, listed by `thunks`
  kExports,      // the export directory's fields, then its rows
};

using RowListing = ListingResult (*)(ImageContext& image, RowSink& sink);
// A listing that the dump's options change.
using OptionListing = ListingResult (*)(ImageContext& image, const ListingOptions& options,
                                        RowSink& sink);
// The thunks of descriptor `index`, the index of its row.
using ThunkListing = ListingResult (*)(ImageContext& image, uint64_t index, RowSink& sink);

struct TableColumns {
  const ColumnSpec* specs = nullptr;
  size_t count = 0;
};
template <size_t N>
constexpr TableColumns ColumnsOf(const std::array<ColumnSpec, N>& columns) {
  return {columns.data(), N};
}

// No data directory entry holds the table.
inline constexpr int kNoDirectory = -1;

// The dump's names of a table: its option, its JSON key, and its heading in the text.
struct TableNames {
  const char* option;
  const char* key;
  const char* title;
};

// A table's words in --help: in the sentence of the tables, which has to say so of a
// table that is not dumped by default, and in the sentence of the JSON keys. Each
// sentence is the entries' words joined with spaces and wrapped; a "\n" breaks the line
// there.
struct TableHelp {
  const char* tables;
  const char* json;
};

struct TableListing {
  RowListing rows = nullptr;      // kRows and kDescriptors
  ThunkListing thunks = nullptr;  // kDescriptors, in the columns kImportThunkColumns
  const char* thunks_title = "";  // kDescriptors: the text's heading of one row's thunks
  // kRows: what the dump lists in place of `rows`, with its options.
  OptionListing with_options = nullptr;
};

struct TableWindow {
  // The data directory entry that holds the table: a double-click on its row in the
  // optional header window opens the table. kNoDirectory for none.
  int directory = kNoDirectory;
  // The caption of the generic table window, which shows the rows of a table that has
  // no window of its own; null for a table that has one.
  const char16_t* title = nullptr;
};

struct TableEntry {
  TableNames names;
  TableHelp help;
  bool by_default;  // dumped when no table option is given
  TableShape shape;
  // In the windows (pixel widths) and in the dump's text (character widths); none for
  // the summary.
  TableColumns columns;
  TableListing listing;
  TableWindow window;
  // One of the fingerprints, which --fingerprint and the fingerprint window show.
  bool fingerprint = false;
};

// The entries in the order in which the dump writes them.
struct TableRange {
  const TableEntry* first;
  const TableEntry* last;
  const TableEntry* begin() const { return first; }
  const TableEntry* end() const { return last; }
};
TableRange Tables();

// The entry with that JSON key, that option, or that data directory entry; null for none.
const TableEntry* TableOfKey(std::string_view key);
const TableEntry* TableOfOption(std::string_view option);
const TableEntry* TableOfDirectory(int directory);

// A choice of tables, as the dump's options make it.
class TableSet {
 public:
  // The tables dumped by default.
  static TableSet Default();
  // The fingerprints, which --fingerprint asks for.
  static TableSet Fingerprints();
  bool Has(const TableEntry& table) const;
  void Add(const TableEntry& table);
  bool Empty() const { return bits_ == 0; }

 private:
  static uint64_t Bit(const TableEntry& table);
  uint64_t bits_ = 0;
};

}  // namespace orv
