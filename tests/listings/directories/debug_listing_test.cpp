#include "listings/directories/debug_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listings/format_notice.h"
#include "listings/header_listing.h"
#include "tests/listings/listed.h"
#include "tests/support/counting_reader.h"
#include "tests/support/hostile_images.h"
#include "tests/support/loader_images.h"

namespace orv {
namespace {

using test::Listed;
using test::ListOf;
using test::PeBuilder;
using test::Rows;

// Every entry's fields, its type's name and what its data holds, at both layouts.
TEST(DebugListingTest, EntriesAndWhatTheirDataHolds) {
  for (bool plus : {false, true}) {
    const Listed listed = ListOf(test::LoaderImage(plus).Bytes(), ListDebugDirectory);
    ASSERT_EQ(listed.rows.size(), test::kDebugEntries);
    EXPECT_EQ(listed.rows[0],
              (std::vector<std::string>{"00000000", "5F3E2A10", "0001", "0000", "00000002",
                                        "CODEVIEW", "0000002B", "00002100", "00000700", ".rdata",
                                        "RSDS 33221100554477668899AABBCCDDEEFF1B "
                                        "C:\\构建\\seed.pdb"}));
    EXPECT_EQ(listed.rows[1][10], "NB10 3A2B1C0D2 old.pdb");
    EXPECT_EQ(listed.rows[2][5], "POGO");
    EXPECT_EQ(listed.rows[2][10], "LTCG，2 条记录");
    EXPECT_EQ(listed.rows[3][5], "REPRO");
    EXPECT_EQ(listed.rows[3][10],
              "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF");
    EXPECT_EQ(listed.rows[4][5], "EX_DLLCHARACTERISTICS");
    EXPECT_EQ(listed.rows[4][10], "CET_COMPAT | FORWARD_CFI_COMPAT");
    // An unnamed type shows its number; without data it lies nowhere.
    EXPECT_EQ(listed.rows[5][5], "99");
    EXPECT_EQ(listed.rows[5][9], "");
    EXPECT_EQ(listed.result.failed_translations, 0u);
  }
}

// RSDS: the GUID in its registry form, the age, the UTF-8 path and the symbol server key;
// NB10: the signature, and the path cut at the end of the data without a terminator.
TEST(DebugListingTest, CodeViewRecords) {
  const Listed listed = ListOf(test::LoaderImage(false).Bytes(), ListCodeView);
  EXPECT_EQ(listed.rows,
            (Rows{{"00000700", "RSDS", "{33221100-5544-7766-8899-AABBCCDDEEFF}", "0000001B",
                   "C:\\构建\\seed.pdb", "33221100554477668899AABBCCDDEEFF1B"},
                  {"00000780", "NB10", "3A2B1C0D", "00000002", "old.pdb", "3A2B1C0D2"}}));
}

TEST(DebugListingTest, PogoRecords) {
  const Listed listed = ListOf(test::LoaderImage(true).Bytes(), ListPogo);
  EXPECT_EQ(listed.rows, (Rows{{"000007C4", "00001000", "00000080", ".text", ".text$mn"},
                               {"000007D8", "00002000", "00000040", ".rdata", ".rdata"}}));
}

// Size decides the count, whole entries only, and the file bounds it: a Size of
// 0xFFFFFFFF reads the entries up to the end of the file and no further.
TEST(DebugListingTest, CountBoundedBySizeAndFile) {
  struct Case {
    uint32_t size;
    size_t rows;
  };
  for (const Case c : {Case{28 * 2 + 27, 2}, Case{27, 0}, Case{0xFFFFFFFF, (0xA00 - 0x600) / 28}}) {
    PeBuilder b = test::LoaderImage(false);
    b.SetDirectory(6, test::kLoaderRdataRva, c.size);
    EXPECT_EQ(ListOf(b.Bytes(), ListDebugDirectory).rows.size(), c.rows) << c.size;
  }
}

// A PDB path is read in pieces: a short one in 8 KiB of data reads little more than
// itself; a long one ends after 4096 bytes.
TEST(DebugListingTest, PdbPathReadsLittleMoreThanItself) {
  for (const size_t length : {5, 300, 5000}) {
    PeBuilder b = test::LoaderImage(false);
    const auto at = static_cast<uint32_t>(b.Bytes().size());
    b.PutU32(test::kLoaderRdataOffset + 16, 24 + 0x2000);  // the RSDS entry's SizeOfData
    b.PutU32(test::kLoaderRdataOffset + 24, at);           // and PointerToRawData
    b.PutBytes(at, "RSDS", 4);
    b.Resize(at + 24 + 0x2000);
    const std::string path(length, 'p');
    b.PutString(at + 24, path);
    for (size_t i = at + 24 + length + 1; i < b.Bytes().size(); ++i) b.PutU8(i, 'x');
    MemoryReader memory(b.Bytes());
    test::CountingReader counted(memory);
    const Listed listed = ListOf(counted, ListCodeView, 1);
    ASSERT_EQ(listed.rows.size(), 1u) << length;
    EXPECT_EQ(listed.rows[0][4], path.substr(0, 4096)) << length;
    // The headers, the directory, the record's start and the path's pieces.
    EXPECT_LE(counted.Bytes(), 0x400 + 28 + 24 + std::min<size_t>(length, 4096) + 256) << length;
  }
}

// Data that lies past the end of the file, a CodeView record too short for its header,
// and a directory in no section: rows without contents, the failure counted once.
TEST(DebugListingTest, DataPastTheFileAndNoSection) {
  PeBuilder b = test::LoaderImage(false);
  b.PutU32(test::kLoaderRdataOffset + 24, 0x7FFFFF00);  // RSDS's PointerToRawData
  b.PutU32(test::kLoaderRdataOffset + 28 + 16, 8);      // NB10's SizeOfData
  const Listed listed = ListOf(b.Bytes(), ListCodeView);
  EXPECT_EQ(listed.rows,
            (Rows{{"7FFFFF00", "", "", "", "", ""}, {"00000780", "NB10", "", "", "", ""}}));
  b.SetDirectory(6, 0x9000, 28);
  const Listed nowhere = ListOf(b.Bytes(), ListDebugDirectory);
  EXPECT_TRUE(nowhere.result.present);
  EXPECT_EQ(nowhere.rows.size(), 0u);
  EXPECT_EQ(nowhere.result.failed_translations, 1u);
}

// A POGO record whose name fills the data to its end: the walk stops there.
TEST(DebugListingTest, PogoNameToTheEndOfTheData) {
  PeBuilder b = test::LoaderImage(false);
  b.PutU32(test::kLoaderRdataOffset + 56 + 16, 4 + 8 + 5);  // POGO's SizeOfData: ".text"
  const Listed listed = ListOf(b.Bytes(), ListPogo);
  EXPECT_EQ(listed.rows, (Rows{{"000007C4", "00001000", "00000080", ".text", ".text"}}));
}

// Entries that share one list of records count it once: 2,000 rows read it once, not
// 2,000 times.
TEST(DebugListingTest, PogoListSharedByEntriesIsCountedOnce) {
  const PeBuilder image = test::SharedPogoImage(2000, 3000);
  MemoryReader memory(image.Bytes());
  test::CountingReader counted(memory);
  const Listed listed = ListOf(counted, ListDebugDirectory);
  ASSERT_EQ(listed.rows.size(), 2000u);
  for (const std::vector<std::string>& row : listed.rows) ASSERT_EQ(row[10], "LTCG，3000 条记录");
  EXPECT_LE(counted.Bytes(), 2 * kMaxNarrowString * 3000 + image.Bytes().size());
}

// Lists that differ count within one budget of records for the table: past it, a row says
// how many it counted and that there are more.
TEST(DebugListingTest, PogoCountsShareOneBudget) {
  const Listed listed =
      ListOf(test::SharedPogoImage(16, 87000, /*distinct=*/true).Bytes(), ListDebugDirectory);
  ASSERT_EQ(listed.rows.size(), 16u);
  const uint64_t budget = uint64_t{1} << 20, whole = budget / 87000;  // 12 lists
  for (size_t i = 0; i < listed.rows.size(); ++i) {
    const std::string expected =
        i < whole    ? "LTCG，87000 条记录"
        : i == whole ? "LTCG，超过 " + std::to_string(budget - whole * 87000) + " 条记录"
                     : "LTCG，超过 0 条记录";
    EXPECT_EQ(listed.rows[i][10], expected) << i;
  }
}

// A Size of 0xFFFFFFFF over a sparse file of 4 GiB is 153 million entries: the searches
// for one type (the REPRO note, CodeView, POGO) pass over kMaxDebugEntriesPassed entries
// that give them no row and stop there with their notice, reading no more than those;
// the debug table stops at its row bound.
TEST(DebugListingTest, SearchesOfAnEndlessDirectoryStopAtTheirBound) {
  const uint64_t kFile = uint64_t{4} << 30;
  const uint64_t kSearched = uint64_t{kDebugDirectoryEntrySize} * kMaxDebugEntriesPassed;
  for (const uint64_t repro : {kMaxDebugEntriesPassed - 1, kMaxDebugEntriesPassed}) {
    const PeBuilder image = test::EndlessDebugImage(kFile, repro);
    test::SparseReader sparse(image.Bytes(), kFile);
    test::CountingReader counted(sparse);
    ImageContext context(counted);
    EXPECT_EQ(HasReproEntry(context), repro < kMaxDebugEntriesPassed) << repro;
    EXPECT_LE(counted.Bytes(), kSearched + 0x1000) << repro;
  }
  const PeBuilder image = test::EndlessDebugImage(kFile);
  const struct {
    const char* name;
    ListingResult (*list)(ImageContext&, RowSink&);
    size_t rows;
    uint32_t notices;
  } cases[] = {
      {"codeview", ListCodeView, 1, kNoticeDebugEntriesPassed},
      {"pogo", ListPogo, 0, kNoticeDebugEntriesPassed},
      {"debug", ListDebugDirectory, 100, 0},
  };
  for (const auto& c : cases) {
    test::SparseReader sparse(image.Bytes(), kFile);
    test::CountingReader counted(sparse);
    const Listed listed = ListOf(counted, c.list, 100);
    EXPECT_EQ(listed.rows.size(), c.rows) << c.name;
    EXPECT_EQ(listed.result.notices, c.notices) << c.name;
    EXPECT_LE(counted.Bytes(), kSearched + 0x1000) << c.name;
  }
}

// An image with a REPRO entry has a hash for its TimeDateStamp, and its file header says so.
TEST(DebugListingTest, ReproStampIsAHash) {
  PeBuilder b = test::LoaderImage(false);
  EXPECT_EQ(ListOf(b.Bytes(), ListFileHeader).rows[2][2], "REPRO 哈希，不是时间");
  b.PutU32(test::kLoaderRdataOffset + 28 * 3 + 12, 99);  // the REPRO entry's Type
  EXPECT_EQ(ListOf(b.Bytes(), ListFileHeader).rows[2][2], "1970-01-01 00:00:00 UTC");
}

TEST(DebugListingTest, NamesOfTypesAndFlags) {
  EXPECT_EQ(DebugTypeName(0), u"0");
  EXPECT_EQ(DebugTypeName(17), u"EMBEDDED_PORTABLE_PDB");
  EXPECT_EQ(DebugTypeName(19), u"PDBCHECKSUM");
  EXPECT_EQ(DebugTypeName(21), u"21");
  EXPECT_EQ(ExDllCharacteristicsText(0x102), u"CET_COMPAT_STRICT_MODE | 0x00000100");
}

}  // namespace
}  // namespace orv
