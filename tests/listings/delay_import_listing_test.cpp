#include "listings/delay_import_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "image/messages.h"
#include "image/pe_format.h"
#include "image/text.h"
#include "tests/support/pe_builder.h"
#include "tests/support/recording_list.h"

namespace orv {
namespace {

using test::DelayAddressing;
using test::ImportLibrary;
using test::ImportThunk;
using test::PeBuilder;
using test::RecordingSink;
using Rows = std::vector<std::vector<std::string>>;

constexpr size_t kDidat = 1;  // the section that holds the delay-load tables
constexpr uint32_t kDidatRva = 0x3000;
constexpr uint32_t kDidatOffset = 0x600;

std::string H8(uint32_t value) {
  return ToUtf8(Hex8(value));
}

uint32_t FileOffset(uint32_t rva) {
  return rva - kDidatRva + kDidatOffset;
}

// .text at 0x1000 (file 0x400), .didat at 0x3000 (file 0x600, 0x600 bytes).
PeBuilder TwoSections(bool plus = false) {
  PeBuilder b = plus ? PeBuilder::Pe32Plus() : PeBuilder();
  b.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
  b.AddSection(".didat", 0x1000, kDidatRva, 0x600, kDidatOffset);
  return b;
}

struct Listing {
  explicit Listing(const std::vector<uint8_t>& bytes, uint64_t image_base)
      : reader(bytes), image(reader, image_base) {}

  Rows Descriptors() { return Take(ListDelayImportDescriptors(image, last), last); }
  Rows Libraries() { return Take(ListDelayImportLibraries(image, last), last); }
  Rows Thunks(uint64_t index) { return Take(ListDelayImportThunks(image, index, last), last); }
  Rows Take(const ListingResult& result, RecordingSink& sink) {
    present = result.present;
    notices += result.failed_translations;
    EXPECT_EQ(result.rows, sink.rows.size());
    Rows rows = sink.Utf8();
    sink = RecordingSink();
    return rows;
  }

  MemoryReader reader;
  ImageContext image;
  RecordingSink last;
  bool present = false;
  uint64_t notices = 0;
};

const std::vector<ImportLibrary> kLibraries = {
    {"VERSION.dll",
     {ImportThunk::ByName(0x0003, "GetFileVersionInfoSizeW"), ImportThunk::ByOrdinal(14)},
     0x5F3E2A10},
    {"SHELL32.dll", {ImportThunk::ByName(0x0101, "ShellExecuteW")}},
};

// Attributes bit 0 set: RVAs; clear: VAs, translated as VAs (image base + RVA). Both give
// the same names and thunks; the cells show the fields as the file holds them.
TEST(DelayImportListingTest, DescriptorsAndThunksInBothAddressModes) {
  for (DelayAddressing addressing : {DelayAddressing::kRva, DelayAddressing::kVa}) {
    const bool va = addressing == DelayAddressing::kVa;
    const uint32_t base = va ? 0x00400000 : 0;
    PeBuilder b = TwoSections();
    test::DelayImportLayout layout = b.LayoutDelayImports(kDidat, 0, kLibraries, addressing);
    Listing run(b.Bytes(), 0x00400000);
    EXPECT_EQ(run.Descriptors(),
              (Rows{{"VERSION.dll", va ? "00000000" : "00000001", H8(base + layout.name_rva[0]),
                     H8(base + layout.module_handle_rva[0]), H8(base + layout.address_table_rva[0]),
                     H8(base + layout.name_table_rva[0]), "00000000", "00000000", "5F3E2A10"},
                    {"SHELL32.dll", va ? "00000000" : "00000001", H8(base + layout.name_rva[1]),
                     H8(base + layout.module_handle_rva[1]), H8(base + layout.address_table_rva[1]),
                     H8(base + layout.name_table_rva[1]), "00000000", "00000000", "00000000"}}))
        << va;
    EXPECT_TRUE(run.present);

    const uint32_t table = layout.name_table_rva[0];
    const uint32_t entry = LoadU32(&b.Bytes()[FileOffset(table)]);
    // The name entry's address: a VA in VA mode, an RVA otherwise.
    EXPECT_GE(entry - base, kDidatRva) << va;
    EXPECT_LT(entry - base, kDidatRva + 0x600) << va;
    EXPECT_EQ(
        run.Thunks(0),
        (Rows{{H8(table), H8(FileOffset(table)), H8(entry), "0003", "GetFileVersionInfoSizeW"},
              {H8(table + 4), H8(FileOffset(table) + 4), "8000000E", "序号", "000E"}}))
        << va;
    EXPECT_EQ(run.Thunks(1).at(0).at(4), "ShellExecuteW");
    EXPECT_EQ(run.notices, 0u) << va;
  }
}

// An RVA-mode table read as VAs (or the other way round) places nothing: each failed
// translation counts, and what the loader maps there is nothing: no name, no thunk.
TEST(DelayImportListingTest, TheAttributesBitDecidesHowAddressesAreTranslated) {
  PeBuilder b = TwoSections();
  test::DelayImportLayout layout =
      b.LayoutDelayImports(kDidat, 0, {kLibraries[1]}, DelayAddressing::kRva);
  b.PutU32(FileOffset(layout.descriptors_rva), 0);  // Attributes: VAs
  Listing run(b.Bytes(), 0x00400000);
  Rows rows = run.Descriptors();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "");
  EXPECT_EQ(run.notices, 1u);
  EXPECT_TRUE(run.Thunks(0).empty());
  EXPECT_EQ(run.notices, 2u);
}

TEST(DelayImportListingTest, Pe32PlusThunksAreEightBytes) {
  PeBuilder b = TwoSections(true);
  test::DelayImportLayout layout =
      b.LayoutDelayImports(kDidat, 0, {kLibraries[0]}, DelayAddressing::kRva);
  Listing run(b.Bytes(), 0x0000000140000000);
  const uint32_t table = layout.name_table_rva[0];
  const uint32_t entry = LoadU32(&b.Bytes()[FileOffset(table)]);
  EXPECT_EQ(run.Thunks(0),
            (Rows{{H8(table), H8(FileOffset(table)), ToUtf8(Hex16(entry)), "0003",
                   "GetFileVersionInfoSizeW"},
                  {H8(table + 8), H8(FileOffset(table) + 8), "800000000000000E", "序号", "000E"}}));
  EXPECT_EQ(run.notices, 0u);
}

// The import viewer's shape: the marked name and the five import descriptor columns, in
// which the name table stands for OriginalFirstThunk and the address table for FirstThunk.
TEST(DelayImportListingTest, LibrariesInTheImportViewersColumns) {
  PeBuilder b = TwoSections();
  test::DelayImportLayout layout =
      b.LayoutDelayImports(kDidat, 0, kLibraries, DelayAddressing::kRva);
  Listing run(b.Bytes(), 0x00400000);
  Rows rows = run.Libraries();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{
                         "VERSION.dll (延迟加载)", H8(layout.name_table_rva[0]), "5F3E2A10", "",
                         H8(layout.name_rva[0]), H8(layout.address_table_rva[0])}));
  EXPECT_EQ(rows[1][0], "SHELL32.dll" + ToUtf8(kDelayLoadMarkText));
}

TEST(DelayImportListingTest, EndsAtTheZeroDescriptorOrTheEndOfTheFile) {
  // No entry 13: not present, nothing listed.
  PeBuilder none = TwoSections();
  Listing absent(none.Bytes(), 0x00400000);
  EXPECT_EQ(absent.Descriptors(), Rows{});
  EXPECT_FALSE(absent.present);
  EXPECT_EQ(absent.Thunks(0), Rows{});
  EXPECT_FALSE(absent.present);

  // An entry past NumberOfRvaAndSizes is no entry.
  for (uint32_t count : {0u, 13u, 14u, 0xFFFFFFFFu}) {
    PeBuilder b = TwoSections();
    b.LayoutDelayImports(kDidat, 0, kLibraries, DelayAddressing::kRva);
    b.SetNumberOfRvaAndSizes(count);
    Listing run(b.Bytes(), 0x00400000);
    EXPECT_EQ(run.Descriptors().size(), count > 13 ? 2u : 0u) << count;
    EXPECT_EQ(run.present, count > 13) << count;
    EXPECT_EQ(run.Thunks(0).size(), count > 13 ? 2u : 0u) << count;
  }

  // A table whose terminator is cut off ends at the end of the file; a descriptor that
  // straddles it reads its missing bytes as zero.
  PeBuilder b = TwoSections();
  test::DelayImportLayout layout =
      b.LayoutDelayImports(kDidat, 0, kLibraries, DelayAddressing::kRva);
  std::vector<uint8_t> cut(b.Bytes().begin(),
                           b.Bytes().begin() + FileOffset(layout.descriptors_rva) + 32 + 16);
  Listing run(cut, 0x00400000);
  Rows rows = run.Descriptors();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], "");  // its name lies past the end
  EXPECT_EQ(rows[1][4], H8(layout.address_table_rva[1]));
  EXPECT_EQ(rows[1][5], "00000000");

  // A descriptor without a name table lists no thunks, and translates nothing.
  b.PutU32(FileOffset(layout.descriptors_rva) + 16, 0);
  Listing no_table(b.Bytes(), 0x00400000);
  EXPECT_EQ(no_table.Thunks(0), Rows{});
  EXPECT_TRUE(no_table.present);
  EXPECT_EQ(no_table.notices, 0u);
}

// A table that fills the end of .didat's raw data ends at the loader's zeros in its
// virtual tail, not at the bytes of the section that the file holds next; its thunks
// are read the same way.
TEST(DelayImportListingTest, EndsWithTheRawDataThatHoldsIt) {
  PeBuilder b = TwoSections();
  b.AddSection(".data", 0x200, 0x8000, 0x200, 0xC00);
  for (uint32_t at = 0xC00; at < 0xE00; ++at) b.PutU8(at, static_cast<uint8_t>('A' + at % 26));
  b.PutString(FileOffset(kDidatRva), "D.dll");
  const uint32_t descriptor = kDidatRva + 0x600 - 32, thunks = descriptor - 8;
  b.PutU32(FileOffset(descriptor), 1);
  b.PutU32(FileOffset(descriptor) + 4, kDidatRva);
  b.PutU32(FileOffset(descriptor) + 16, thunks);
  b.PutU32(FileOffset(thunks), 0x80000002);
  b.SetDirectory(13, descriptor, 64);
  Listing run(b.Bytes(), 0x00400000);
  const Rows rows = run.Descriptors();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "D.dll");
  EXPECT_EQ(run.Thunks(0).size(), 1u);
  EXPECT_EQ(run.notices, 0u);
}

// A row the sink refuses ends the listing, and its failed translations do not count.
TEST(DelayImportListingTest, ARefusedRowEndsTheListingUncounted) {
  PeBuilder b = TwoSections();
  test::DelayImportLayout layout = b.LayoutDelayImports(
      kDidat, 0, {kLibraries[1], kLibraries[1], kLibraries[1]}, DelayAddressing::kRva);
  for (uint32_t i = 0; i < 3; ++i)
    b.PutU32(FileOffset(layout.descriptors_rva) + 32 * i + 4, 0x9000);
  MemoryReader reader(b.Bytes());
  ImageContext image(reader, 0x00400000);
  for (int64_t limit : {0, 2, 3}) {
    RecordingSink sink(limit);
    const ListingResult result = ListDelayImportDescriptors(image, sink);
    EXPECT_EQ(result.rows, static_cast<uint64_t>(limit));
    EXPECT_EQ(result.failed_translations, static_cast<uint64_t>(limit));
    EXPECT_EQ(result.stopped, limit < 3);
  }
}

}  // namespace
}  // namespace orv
