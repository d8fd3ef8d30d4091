/*
 * Copies accepted rows and fields into strings the sink owns, so tests can compare them after the
 * listing has finished.
 */
#include "tests/support/recording_list.h"

#include "image/text.h"

namespace orv::test {

bool RecordingSink::Row(const CellView* cells, size_t count) {
  // With a limit of 2 the third row only raises refused; a negative limit is ruled out before the
  // cast would make it huge.
  if (row_limit_ >= 0 && rows.size() >= static_cast<size_t>(row_limit_)) {
    ++refused;
    return false;
  }
  rows.emplace_back(cells, cells + count);
  return true;
}

void RecordingSink::Field(ExportField field, CellView text) {
  fields[static_cast<size_t>(field)] = std::u16string(text);
  field_order.push_back(field);
}

std::vector<std::vector<std::string>> RecordingSink::Utf8() const {
  std::vector<std::vector<std::string>> out;
  out.reserve(rows.size());
  for (const std::vector<std::u16string>& row : rows) {
    std::vector<std::string>& cells = out.emplace_back();
    for (const std::u16string& cell : row) cells.push_back(ToUtf8(cell));
  }
  return out;
}

}  // namespace orv::test
