// The calls in which the dump of one file goes out, table after table in the registry's
// order. The text form and the JSON form are the two writers behind them; each takes
// its names of a table (title, key, columns) from the table's entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "image/header_summary.h"
#include "listings/export_listing.h"
#include "listings/row_sink.h"
#include "listings/summary_notes.h"
#include "listings/table_registry.h"

namespace orv {

class DumpWriter {
 public:
  virtual ~DumpWriter() = default;

  virtual void BeginFile(CellView name) = 0;
  // Each of the `notes` is said after the sixteen values only when it is not empty.
  virtual void Summary(const TableEntry& table, const HeaderSummary& summary,
                       const SummaryNotes& notes) = 0;

  // A table of rows and nothing else (TableShape::kRows).
  virtual void BeginRows(const TableEntry& table) = 0;
  virtual void EndRows() = 0;

  // The descriptors and their thunks (TableShape::kDescriptors). A writer that nests each
  // descriptor's thunks under it (JSON) is given each descriptor row in BeginThunks only,
  // and the rows count in that order: a row, its thunks, the next row. The other (text)
  // is given the descriptor rows as rows, then each row again in BeginThunks; it is not
  // asked for thunks once the row limit is reached.
  virtual void BeginDescriptors(const TableEntry& table) = 0;
  virtual void EndDescriptors() = 0;
  virtual bool NestsThunks() const = 0;
  // `wide`: the thunk values of a PE32+ image, 16 digits.
  virtual void BeginThunks(uint64_t index, const CellView* descriptor, size_t count, bool wide) = 0;
  virtual void EndThunks() = 0;
  virtual void EndDescriptorTable() = 0;

  // The ten fields, then the rows; with `present` false, neither came.
  virtual void BeginExports(const TableEntry& table) = 0;
  virtual void ExportField(ExportField field, CellView text) = 0;
  virtual void EndExports(bool present) = 0;

  // A row of the table begun last.
  virtual void Row(const CellView* cells, size_t count) = 0;

  // `cut`: how much of the section table its readers read, when headers lay past the end
  // of the file.
  virtual void EndFile(uint64_t notices, bool truncated, const SectionTableCut& cut) = 0;
};

std::unique_ptr<DumpWriter> MakeTextWriter(std::ostream& out);
std::unique_ptr<DumpWriter> MakeJsonWriter(std::ostream& out);

}  // namespace orv
