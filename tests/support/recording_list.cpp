#include "tests/support/recording_list.h"

#include "image/text.h"

namespace orv::test {

void RecordedRows::InsertRow(uint64_t row, std::u16string_view column0) {
  if (row != rows.size()) {
    misuse.push_back("row " + std::to_string(row) + " inserted after " +
                     std::to_string(rows.size()) + " rows");
  }
  rows.push_back({std::u16string(column0)});
}

void RecordedRows::SetCell(uint64_t row, int column, std::u16string_view text) {
  if (row >= rows.size()) {
    misuse.push_back("cell set on missing row " + std::to_string(row));
    return;
  }
  std::vector<std::u16string>& cells = rows[static_cast<size_t>(row)];
  if (column != static_cast<int>(cells.size())) {
    misuse.push_back("row " + std::to_string(row) + ": column " + std::to_string(column) +
                     " set after " + std::to_string(cells.size()) + " columns");
    if (column < 0) return;
    if (static_cast<size_t>(column) >= cells.size()) cells.resize(static_cast<size_t>(column) + 1);
    cells[static_cast<size_t>(column)] = std::u16string(text);
    return;
  }
  cells.emplace_back(text);
}

void RecordedRows::DeleteAllRows() {
  rows.clear();
  ++deletions;
}

std::vector<std::vector<std::string>> RecordedRows::Utf8() const {
  std::vector<std::vector<std::string>> out;
  out.reserve(rows.size());
  for (const std::vector<std::u16string>& row : rows) {
    std::vector<std::string>& cells = out.emplace_back();
    for (const std::u16string& cell : row) cells.push_back(ToUtf8(cell));
  }
  return out;
}

bool RecordingList::WantsMoreRows() {
  ++row_questions;
  return row_limit_ < 0 || static_cast<int>(data.rows.size()) < row_limit_;
}

void RecordingExportView::SetField(ExportField field, std::u16string_view text) {
  fields[static_cast<size_t>(field)] = std::u16string(text);
  field_order.push_back(field);
}

}  // namespace orv::test
