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

// SizeOfOptionalHeader says where the table is, NumberOfSections how long it is: an
// optional header of six directories (0x90 bytes) moves it, bytes after the last header
// counted are no header, and all-zero headers within the count are rows.
TEST(SectionListingTest, TableIsWhereAndAsLongAsTheHeadersSay) {
  for (bool pe32_plus : {false, true}) {
    PeBuilder shorter = pe32_plus ? PeBuilder::Pe32Plus() : PeBuilder();
    shorter.SetNtU16(test::kNtSizeOfOptionalHeader, 0x90);
    shorter.AddSection(".text", 0x100, 0x1000, 0x200, 0x400, 0x60000020);
    shorter.AddSection(".data", 0x100, 0x2000, 0x200, 0x600, 0xC0000040);
    ASSERT_EQ(shorter.SectionHeaderOffset(0), shorter.Lfanew() + 24 + 0x90);
    EXPECT_EQ(ListOf(shorter.Bytes()),
              (Rows{{".text", "00001000", "00000100", "00000400", "00000200", "60000020"},
                    {".data", "00002000", "00000100", "00000600", "00000200", "C0000040"}}))
        << pe32_plus;
  }

  PeBuilder more;
  more.AddSection(".a", 0, 0x1000, 0, 0);
  more.AddSection(".b", 0, 0x2000, 0, 0);
  more.SetNtU16(test::kNtNumberOfSections, 4);
  Rows rows = ListOf(more.Bytes());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3], (std::vector<std::string>{"", "00000000", "00000000", "00000000", "00000000",
                                               "00000000"}));

  PeBuilder fewer;
  for (int i = 0; i < 3; ++i) fewer.AddSection(".s", 0, 0x1000, 0, 0);
  fewer.SetNtU16(test::kNtNumberOfSections, 1);
  EXPECT_EQ(ListOf(fewer.Bytes()).size(), 1u);
}

TEST(SectionListingTest, PartialHeaderAtTheEndIsPaddedWithZeros) {
  PeBuilder b;
  b.AddSection(".text", 0x100, 0x1000, 0x200, 0x400, 0x20);
  b.AddSection(".data", 0x100, 0x2000, 0x200, 0x600, 0x40);
  b.Resize(static_cast<size_t>(b.SectionHeaderOffset(1)) + 20);
  EXPECT_EQ(ListOf(b.Bytes()),
            (Rows{{".text", "00001000", "00000100", "00000400", "00000200", "00000020"},
                  {".data", "00002000", "00000100", "00000000", "00000200", "00000000"}}));
}

// A table that counts more headers than the file holds runs to the end of the file and
// no further.
TEST(SectionListingTest, ALongerCountEndsAtTheEndOfTheFile) {
  PeBuilder b;
  b.SetNtU16(test::kNtNumberOfSections, 0xFFFF);
  const size_t size = (1 << 20) + 16;  // ends 16 bytes into a header
  b.Resize(size);
  const size_t table = static_cast<size_t>(b.SectionHeaderOffset(0));
  for (size_t i = table; i < size; ++i) b.Bytes()[i] = 0xFF;
  Rows rows = ListOf(b.Bytes());
  ASSERT_EQ(rows.size(), (size - table + 39) / 40);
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

// The file header then lies over the DOS header, its SizeOfOptionalHeader at offset 20.
TEST(SectionListingTest, LfanewZeroReadsTheTableAfterTheHeadersOverTheDosHeader) {
  PeBuilder b;
  b.SetLfanew(0);
  b.PutU16(20, 0x40);
  b.AddSection(".text", 0, 0x1000, 0, 0);
  ASSERT_EQ(b.SectionHeaderOffset(0), 24u + 0x40);
  EXPECT_EQ(ListOf(b.Bytes()).size(), 1u);
}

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

// NumberOfSections rows, the largest count too, and none for the bytes after them; a
// table that runs past the end of the file lists what it holds and says how much.
TEST(SectionListingTest, ListsNumberOfSectionsRowsUpToTheEndOfTheFile) {
  const struct {
    uint32_t written, counted;
    uint64_t rows;
    uint32_t left_out;
  } cases[] = {{3, 3, 3, 0}, {3, 10, 4, 6}, {65535, 65535, 65535, 0}, {3, 0, 0, 0}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = test::LongSectionTable(c.written, c.counted);
    MemoryReader reader(bytes);
    ImageContext image(reader);
    CountingList list;
    const ListingResult result = ListSections(image, list);
    EXPECT_EQ(result.section_table.left_out, c.left_out) << c.counted;
    EXPECT_EQ(result.section_table.read, c.rows) << c.counted;
    EXPECT_EQ(list.rows, c.rows) << c.counted;
  }
}

// The section viewer shows PointerToRawData as written, whatever the translations round.
TEST(SectionListingTest, ShowsTheRawPointerAsWritten) {
  PeBuilder b;
  b.SetNtU32(test::kNtFileAlignment, 0x200);
  b.AddSection("UPX0", 0x1000, 0x1000, 0x200, 0x1);
  EXPECT_EQ(ListOf(b.Bytes()),
            (Rows{{"UPX0", "00001000", "00001000", "00000001", "00000200", "00000000"}}));
}

TEST(SectionListingTest, StopsWhenTheListWantsNoMoreRows) {
  PeBuilder b;
  for (int i = 0; i < 5; ++i) b.AddSection(".s", 0, 0x1000, 0, 0);
  RecordingSink list(2);
  EXPECT_EQ(ListOf(b.Bytes(), list).size(), 2u);
}

}  // namespace
}  // namespace orv
