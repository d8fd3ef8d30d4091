#include "listings/table_registry.h"

#include <gtest/gtest.h>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "listings/export_listing.h"
#include "tests/support/pe_builder.h"
#include "tests/support/recording_list.h"

namespace orv {
namespace {

// Whether the table's listings find its directory entry in `bytes`.
bool Present(const TableEntry& table, const std::vector<uint8_t>& bytes) {
  MemoryReader reader(bytes);
  ImageContext image(reader, 0x00400000);
  test::RecordingSink sink;
  if (table.shape == TableShape::kExports) return ListExports(image, sink).present;
  const bool rows = table.listing.rows(image, sink).present;
  if (table.shape == TableShape::kDescriptors) {
    EXPECT_EQ(table.listing.thunks(image, 0, sink).present, rows) << table.names.key;
  }
  return rows;
}

// Every table held by a data directory entry is absent once the entry lies past
// NumberOfRvaAndSizes, but for the export and import tables, which are read whatever
// the count.
TEST(TableRegistry, EveryDirectoryPastTheCountIsAbsentButExportAndImport) {
  int tables = 0;
  for (const TableEntry& table : Tables()) {
    const int entry = table.window.directory;
    if (entry == kNoDirectory) continue;
    ++tables;
    test::PeBuilder b;
    b.AddSection(".data", 0x1000, 0x1000, 0x400, 0x400);
    b.SetDirectory(entry, 0x1000, 0x40);
    EXPECT_TRUE(Present(table, b.Bytes())) << table.names.key;
    b.SetNumberOfRvaAndSizes(static_cast<uint32_t>(entry));
    EXPECT_EQ(Present(table, b.Bytes()), entry <= kDirectoryImport) << table.names.key;
    b.SetNumberOfRvaAndSizes(16);
    b.SetDirectory(entry, 0, 0);
    EXPECT_FALSE(Present(table, b.Bytes())) << table.names.key;
  }
  EXPECT_GE(tables, 3);
}

// What each shape needs of its entry, so that the dump and the windows can show the table
// from the entry alone.
TEST(TableRegistry, EachEntryHoldsWhatItsShapeNeeds) {
  for (const TableEntry& table : Tables()) {
    const bool rows = table.shape == TableShape::kRows || table.shape == TableShape::kDescriptors;
    EXPECT_EQ(table.listing.rows != nullptr, rows) << table.names.key;
    EXPECT_EQ(table.listing.thunks != nullptr, table.shape == TableShape::kDescriptors)
        << table.names.key;
    EXPECT_EQ(table.columns.count == 0, table.shape == TableShape::kSummary) << table.names.key;
    // The generic window lists rows, under its caption, from its directory's row, or for
    // the symbol table from the file header's.
    if (table.window.title != nullptr) {
      EXPECT_TRUE(rows) << table.names.key;
      EXPECT_TRUE(table.window.directory != kNoDirectory || &table == TableOfKey("symbols"))
          << table.names.key;
    }
    if (table.window.directory != kNoDirectory) {
      EXPECT_EQ(TableOfDirectory(table.window.directory), &table) << table.names.key;
    }
  }
  EXPECT_EQ(TableOfDirectory(kNoDirectory), nullptr);
}

}  // namespace
}  // namespace orv
