#include "listings/section_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/file_reader.h"
#include "image/layout.h"
#include "tests/support/pe_builder.h"
#include "tests/support/recording_list.h"

namespace orv {
namespace {

using test::PeBuilder;
using test::RecordingSink;
using Rows = std::vector<std::vector<std::string>>;

Rows ListOf(const std::vector<uint8_t>& bytes, RecordingSink& list) {
  MemoryReader reader(bytes);
  ImageContext image(reader);
  const ListingResult result = ListSections(image, list);
  EXPECT_EQ(result.rows, list.rows.size());
  EXPECT_EQ(result.failed_translations, 0u) << "sections translate nothing";
  return list.Utf8();
}

Rows ListOf(const std::vector<uint8_t>& bytes) {
  RecordingSink list;
  return ListOf(bytes, list);
}

TEST(SectionListingTest, OneRowPerHeaderWithAddressesBeforeSizes) {
  PeBuilder b;
  b.AddSection(".text", 0x1A2C, 0x1000, 0x1C00, 0x400, 0x60000020);
  b.AddSection(".rdata", 0x800, 0x3000, 0x800, 0x2000, 0x40000040);
  b.AddSection(".data", 0x1300, 0x4000, 0x200, 0x2800, 0xC0000040);
  EXPECT_EQ(ListOf(b.Bytes()),
            (Rows{{".text", "00001000", "00001A2C", "00000400", "00001C00", "60000020"},
                  {".rdata", "00003000", "00000800", "00002000", "00000800", "40000040"},
                  {".data", "00004000", "00001300", "00002800", "00000200", "C0000040"}}));
}

TEST(SectionListingTest, NamesAreTheBytesUpToTheFirstZero) {
  PeBuilder b;
  b.AddSection("12345678", 0, 0x1000, 0, 0);
  b.AddSection(std::string("ab\0cdefg", 8), 0, 0x2000, 0, 0);
  b.AddSection("\xE9\x80", 0, 0x3000, 0, 0);
  b.AddSection("", 0, 0x4000, 0, 0);  // all-zero name, other fields not
  Rows rows = ListOf(b.Bytes());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][0], "12345678");
  EXPECT_EQ(rows[1][0], "ab");
  EXPECT_EQ(rows[2][0], "\u00E9\u0080");
  EXPECT_EQ(rows[3][0], "");
  EXPECT_EQ(rows[3][1], "00004000");
}

// Neither NumberOfSections nor SizeOfOptionalHeader says where the table is or ends.
TEST(SectionListingTest, TableIsFoundAndEndedByItsOwnBytes) {
  PeBuilder more;
  more.AddSection(".a", 0, 0x1000, 0, 0);
  more.AddSection(".b", 0, 0x2000, 0, 0);
  more.SetNtU16(test::kNtNumberOfSections, 5);
  more.SetNtU16(test::kNtSizeOfOptionalHeader, 0xF0);
  EXPECT_EQ(ListOf(more.Bytes()).size(), 2u);

  PeBuilder fewer;
  for (int i = 0; i < 3; ++i) fewer.AddSection(".s", 0, 0x1000, 0, 0);
  fewer.SetNtU16(test::kNtNumberOfSections, 1);
  fewer.PutU32(fewer.SectionHeaderOffset(3) + 36, 0x20);  // a fourth block, flags only
  Rows rows = ListOf(fewer.Bytes());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3], (std::vector<std::string>{"", "00000000", "00000000", "00000000", "00000000",
                                               "00000020"}));
}

TEST(SectionListingTest, PartialHeaderAtTheEndIsPaddedWithZeros) {
  PeBuilder b;
  b.AddSection(".text", 0x100, 0x1000, 0x200, 0x400, 0x20);
  b.AddSection(".data", 0x100, 0x2000, 0x200, 0x600, 0x40);
  b.Resize(b.SectionHeaderOffset(1) + 20);
  EXPECT_EQ(ListOf(b.Bytes()),
            (Rows{{".text", "00001000", "00000100", "00000400", "00000200", "00000020"},
                  {".data", "00002000", "00000100", "00000000", "00000200", "00000000"}}));
}

// A table with no end marker runs to the end of the file and no further.
TEST(SectionListingTest, EndlessTableEndsAtTheEndOfTheFile) {
  PeBuilder b;
  const size_t size = (1 << 20) + 16;  // ends 16 bytes into a header
  b.Resize(size);
  const uint32_t table = b.SectionHeaderOffset(0);
  for (size_t i = table; i < size; ++i) b.Bytes()[i] = 0xFF;
  Rows rows = ListOf(b.Bytes());
  EXPECT_EQ(rows.size(), (size - table + 39) / 40);
  // The last block keeps its name, VirtualSize and VirtualAddress; the rest reads as zero.
  EXPECT_EQ(rows.back()[1], "FFFFFFFF");
  EXPECT_EQ(rows.back()[4], "00000000");
  EXPECT_EQ(rows.back()[0], "\u00FF\u00FF\u00FF\u00FF\u00FF\u00FF\u00FF\u00FF");
}

TEST(SectionListingTest, EmptyAndHeaderOnlyFilesGiveNoRows) {
  EXPECT_TRUE(ListOf({}).empty());
  PeBuilder b;
  EXPECT_TRUE(ListOf(b.Bytes()).empty());
}

TEST(SectionListingTest, LfanewZeroReadsTheTableAt248) {
  PeBuilder b;
  b.SetLfanew(0);
  b.AddSection(".text", 0, 0x1000, 0, 0);
  ASSERT_EQ(b.SectionHeaderOffset(0), 248u);
  EXPECT_EQ(ListOf(b.Bytes()).size(), 1u);
}

// A PE32+ table lies 16 bytes further on; the walk starts 16 bytes early, over the last
// two directory entries, and so sees the headers shifted.
// PE32+ puts its table 16 bytes later; the 16 bytes before it (the last two data
// directory entries) are not a header, whatever they hold.
TEST(SectionListingTest, Pe32PlusTableFollowsItsLongerHeaders) {
  PeBuilder b = PeBuilder::Pe32Plus();
  b.SetDirectory(14, 0x11111111, 0x22222222);
  b.SetDirectory(15, 0x33333333, 0x44444444);
  b.AddSection(".text", 0x1A2C, 0x1000, 0x1C00, 0x400, 0x60000020);
  b.AddSection(".pdata", 0x30, 0x3000, 0x200, 0x2000, 0x40000040);
  EXPECT_EQ(b.SectionHeaderOffset(0), b.Lfanew() + 264);
  EXPECT_EQ(ListOf(b.Bytes()),
            (Rows{{".text", "00001000", "00001A2C", "00000400", "00001C00", "60000020"},
                  {".pdata", "00003000", "00000030", "00002000", "00000200", "40000040"}}));
}

// Counts rows without keeping them: a million rows of texts would take hundreds of MB.
class CountingList final : public RowSink {
 public:
  bool Row(const CellView*, size_t) override { return ++rows, true; }
  uint64_t rows = 0;
};

TEST(SectionListingTest, ListsUpToTheBoundAndSaysWhenItCut) {
  for (uint64_t headers : {uint64_t{3}, kMaxSectionHeaders, kMaxSectionHeaders + 1}) {
    const std::vector<uint8_t> bytes = test::LongSectionTable(headers);
    MemoryReader reader(bytes);
    ImageContext image(reader);
    CountingList list;
    EXPECT_EQ(ListSections(image, list).section_table_cut, headers > kMaxSectionHeaders) << headers;
    EXPECT_EQ(list.rows, std::min(headers, kMaxSectionHeaders)) << headers;
  }
}

TEST(SectionListingTest, StopsWhenTheListWantsNoMoreRows) {
  PeBuilder b;
  for (int i = 0; i < 5; ++i) b.AddSection(".s", 0, 0x1000, 0, 0);
  RecordingSink list(2);
  EXPECT_EQ(ListOf(b.Bytes(), list).size(), 2u);
}

}  // namespace
}  // namespace orv
