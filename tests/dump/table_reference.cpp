// The documents' blocks that the registry of tables makes, so that they say what the
// program does: scripts/refresh-usage-doc.py writes them, tests/dump/docs_test.py compares.
//   orvaldin_table_reference json-keys       each table's JSON key and form (docs/dump.md)
//   orvaldin_table_reference directory-rows  what each directory row opens (docs/windows.md)
#include <iostream>
#include <string>
#include <string_view>

#include "base/utf.h"
#include "image/header_summary.h"
#include "listings/export_listing.h"
#include "listings/header_listing.h"
#include "listings/import_listing.h"
#include "listings/summary_notes.h"
#include "listings/table_registry.h"

namespace orv {
namespace {

std::string Code(std::string_view text) {
  return "`" + std::string(text) + "`";
}

std::string Joined(const ColumnSpec* columns, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += (i == 0 ? "" : ", ") + ToUtf8(columns[i].header);
  }
  return text;
}

std::string Joined(const TableColumns& columns) {
  return Joined(columns.specs, columns.count);
}

template <typename Fields>
std::string Keys(const Fields& fields) {
  std::string text;
  for (const auto& field : fields) text += (text.empty() ? "" : ", ") + std::string(field.key);
  return text;
}

// What the JSON writer makes of a table of each shape.
std::string Form(const TableEntry& table) {
  switch (table.shape) {
    case TableShape::kSummary:
      return "an object of " + Keys(kHeaderFields) + ", then " + Keys(kSummaryNoteFields) +
             " when the summary says them; null when a signature check fails";
    case TableShape::kRows:
      return "rows of " + Joined(table.columns);
    case TableShape::kDescriptors:
      return Code(R"([{"row":[…],"thunks":[rows]}])") + ", one per descriptor: a row of " +
             Joined(table.columns) + "; thunks of " +
             Joined(kImportThunkColumns.data(), kImportThunkColumns.size());
    case TableShape::kExports:
      return Code(R"({"fields":{…},"rows":[rows]})") +
             ", null without an export directory: " + "fields " + Keys(kExportFields) +
             "; rows of " + Joined(table.columns) + ", then a forwarder's target (else null)";
  }
  return "";
}

void JsonKeys() {
  std::cout << "| key | option | form |\n|---|---|---|\n";
  for (const TableEntry& table : Tables()) {
    std::cout << "| " << Code(table.names.key) << " | " << Code(table.names.option) << " | "
              << Form(table) << " |\n";
  }
}

// The rows in entry order, each with the table it opens and in which window.
void DirectoryRows() {
  std::cout << "| directory row | table | window |\n|---|---|---|\n";
  for (int entry = 0; entry < static_cast<int>(kDirectoryNames.size()); ++entry) {
    const TableEntry* table = TableOfDirectory(entry);
    if (table == nullptr) continue;
    std::cout << "| " << ToUtf8(kDirectoryNames[static_cast<size_t>(entry)]) << " | "
              << Code(table->names.option) << " | "
              << (table->window.title != nullptr ? "the table window " + ToUtf8(table->window.title)
                                                 : std::string("its own window"))
              << " |\n";
  }
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  const std::string_view block = argc == 2 ? argv[1] : "";
  if (block == "json-keys") {
    orv::JsonKeys();
  } else if (block == "directory-rows") {
    orv::DirectoryRows();
  } else {
    std::cerr << "usage: orvaldin_table_reference json-keys|directory-rows\n";
    return 1;
  }
  return 0;
}
