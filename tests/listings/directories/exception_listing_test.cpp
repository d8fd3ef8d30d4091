#include "listings/directories/exception_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/listings/listed.h"
#include "tests/support/loader_images.h"

namespace orv {
namespace {

using test::ListOf;
using test::PeBuilder;
using test::Rows;

constexpr uint32_t kTable = test::kLoaderRdataOffset + test::kExceptionsOffset;

// x64 entries: the unwind record's version, flags and codes; a chained entry has none,
// and one whose record lies in no section reads zero and counts its failure.
TEST(ExceptionListingTest, X64Entries) {
  PeBuilder b = test::LoaderImage(true);
  b.PutU32(kTable + 12 * 2 + 8, 0x9000);
  const test::Listed listed = ListOf(b.Bytes(), ListExceptions);
  EXPECT_EQ(listed.rows,
            (Rows{{"00001000", "00001040", "000023E0", "UNWIND_INFO", "1", "EHANDLER | CHAININFO",
                   "2", "00000040", ".text"},
                  {"00001040", "00001080", "000023B1", "链式", "", "", "", "00000040", ".text"},
                  {"00001080", "000010C0", "00009000", "UNWIND_INFO", "0", "", "0", "00000040",
                   ".text"}}));
  EXPECT_EQ(listed.result.failed_translations, 1u);
}

// The records of a directory are read by RVA, each where the loader maps it: a table that
// goes on into the next section of the image reads that section's raw data, not the
// file's next bytes, and one that runs into a virtual tail ends with the raw data that the
// file holds.
TEST(ExceptionListingTest, RecordsAreReadWhereTheImageHoldsThem) {
  const auto image = [](uint32_t pdata_virtual_size, bool second) {
    PeBuilder b = PeBuilder::Pe32Plus(0xA00);
    b.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
    b.AddSection(".pdata", pdata_virtual_size, 0x3000, 0x18, 0x600);
    if (second) b.AddSection(".pdata2", 0x18, 0x3018, 0x18, 0x800);
    for (uint32_t at = 0x618; at < 0x800; ++at) b.PutU8(at, 0x7F);
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t at = i < 2 ? 0x600 + 12 * i : 0x800 + 12 * (i - 2);
      b.PutU32(at, 0x1000 + 0x40 * i);
      b.PutU32(at + 4, 0x1040 + 0x40 * i);
      b.PutU32(at + 8, 0x1001);  // chained: no record to read
    }
    b.SetDirectory(3, 0x3000, 48);
    return b;
  };
  const auto begins = [](const Rows& rows) {
    std::vector<std::string> cells;
    for (const auto& row : rows) cells.push_back(row[0]);
    return cells;
  };
  EXPECT_EQ(begins(ListOf(image(0x18, true).Bytes(), ListExceptions).rows),
            (std::vector<std::string>{"00001000", "00001040", "00001080", "000010C0"}));
  const test::Listed tail = ListOf(image(0x100, false).Bytes(), ListExceptions);
  EXPECT_EQ(begins(tail.rows), (std::vector<std::string>{"00001000", "00001040"}));
  EXPECT_EQ(tail.result.failed_translations, 0u);
}

// ARM64 entries of 8 bytes: an .xdata record's fields, and the packed forms' own.
TEST(ExceptionListingTest, Arm64Entries) {
  PeBuilder b = test::LoaderImage(true);
  b.SetNtU16(test::kNtMachine, 0xAA64);
  const uint32_t rows[4][2] = {{0x1000, test::kLoaderRdataRva + test::kUnwindOffset},
                               {0x1040, 0x02722041},
                               {0x1080, 0x02722042},
                               {0x10C0, 0x00000003}};
  for (uint32_t i = 0; i < 4; ++i) {
    b.PutU32(kTable + 8 * i, rows[i][0]);
    b.PutU32(kTable + 8 * i + 4, rows[i][1]);
  }
  b.PutU32(test::kLoaderRdataOffset + test::kUnwindOffset, 0x18500010);
  const std::string packed = "RegF=1 RegI=2 H=1 CR=3 FrameSize=64";
  EXPECT_EQ(
      ListOf(b.Bytes(), ListExceptions).rows,
      (Rows{{"00001000", "", "000023E0", "xdata", "0", "X", "3", "00000040", ".text"},
            {"00001040", "", "02722041", "packed", "", packed, "", "00000040", ".text"},
            {"00001080", "", "02722042", "packed fragment", "", packed, "", "00000040", ".text"},
            {"000010C0", "", "00000003", "3", "", "", "", "", ".text"}}));
}

// ARM (Thumb-2) entries: the same two words, with ARM's own fields and lengths in
// halfwords.
TEST(ExceptionListingTest, ArmNtEntries) {
  PeBuilder b = test::LoaderImage(false);
  b.SetNtU16(test::kNtMachine, 0x01C4);
  const uint32_t rows[4][2] = {{0x1001, test::kLoaderRdataRva + test::kUnwindOffset},
                               {0x1041, 0x02722041},
                               {0x1081, 0xFD722042},
                               {0x10C1, 0x00000003}};
  for (uint32_t i = 0; i < 4; ++i) {
    b.PutU32(kTable + 8 * i, rows[i][0]);
    b.PutU32(kTable + 8 * i + 4, rows[i][1]);
  }
  b.PutU32(test::kLoaderRdataOffset + test::kUnwindOffset, 0x18500010);
  EXPECT_EQ(ListOf(b.Bytes(), ListExceptions).rows,
            (Rows{{"00001001", "", "000023E0", "xdata", "0", "X | F", "1", "00000020", ".text"},
                  {"00001041", "", "02722041", "packed", "",
                   "Ret=1 H=0 Reg=2 R=0 L=1 C=1 StackAdjust=36", "", "00000020", ".text"},
                  {"00001081", "", "FD722042", "packed fragment", "",
                   "Ret=1 H=0 Reg=2 R=0 L=1 C=1 StackAdjust=0x03F5", "", "00000020", ".text"},
                  {"000010C1", "", "00000003", "3", "", "", "", "", ".text"}}));
}

// The count follows from Size, whole entries only, and from the file.
TEST(ExceptionListingTest, CountBoundedBySizeAndFile) {
  struct Case {
    uint32_t size;
    size_t rows;
  };
  for (const Case c : {Case{35, 2}, Case{11, 0}, Case{0xFFFFFFFF, (0xA00 - kTable) / 12}}) {
    PeBuilder b = test::LoaderImage(true);
    b.SetDirectory(3, test::kLoaderRdataRva + test::kExceptionsOffset, c.size);
    EXPECT_EQ(ListOf(b.Bytes(), ListExceptions).rows.size(), c.rows) << c.size;
  }
}

}  // namespace
}  // namespace orv
