// A list's rows as a file: the rows it shows, in the order it shows them, as
// tab-separated text, as CSV, or as JSON in the dump's form of a table's rows.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "listings/cell_table.h"
#include "listings/row_order.h"

namespace orv {

enum class SaveFormat {
  // UTF-8 with a byte order mark, which spreadsheets take for Unicode; the headers, then
  // a line per row, cells split by tabs, lines ended by CR LF. A tab or line break inside
  // a cell, which the format cannot hold, becomes a space.
  kTsv,
  // The same lines with RFC 4180's quoting: a cell that holds a comma, a quote or a line
  // break is quoted, its quotes doubled.
  kCsv,
  // The rows alone, as the dump's JSON writes a table's rows: an array of arrays of
  // strings, each row its cells as the listing gave them, then a line end.
  kJson,
};

// What of a list goes into its file besides the rows.
struct SavedColumns {
  // The headers of the columns that the text formats write, one per column.
  const std::vector<std::u16string>* headers = nullptr;
  // The JSON form pads each row with nulls up to this many cells (the export rows, whose
  // fifth cell is a forwarder's target or null); 0 for none.
  size_t json_cells = 0;
};

// Writes the rows that `order` shows of `table` to `out` in `format`. The text formats
// write the columns of `columns.headers`; JSON writes each row's cells, those that the
// table keeps past the columns too. Whether it all arrived is `out`'s state.
void SaveRows(SaveFormat format, const CellTable& table, const RowOrder& order,
              const SavedColumns& columns, std::ostream& out);

}  // namespace orv
