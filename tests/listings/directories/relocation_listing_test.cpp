/*
 * Checks the base relocation listings against small built PE images, reading every result back as
 * rows of text cells. Block rows and entry rows come from separate calls over the same bytes, so
 * the tests compare the two to see where the walk stops. Damaged cases patch block sizes in the
 * file and the directory entry together, since both bound the walk. Type names are also checked
 * directly, without an image.
 */
#include "listings/directories/relocation_listing.h"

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

// File offset of the first block header, 0x980 in the built image; the patches below are relative
// to it.
constexpr uint32_t kBlocks = test::kLoaderRdataOffset + test::kRelocationsOffset;

TEST(RelocationListingTest, BlocksAndEntries) {
  for (bool plus : {false, true}) {
    const std::vector<uint8_t> bytes = test::LoaderImage(plus).Bytes();
    EXPECT_EQ(ListOf(bytes, ListRelocationBlocks).rows,
              (Rows{{"00000980", "00001000", "00000010", "4", ".text", ""},
                    {"00000990", "00002000", "0000000C", "2", ".rdata", ""}}));
    // An entry's top four bits are its type and the low twelve its offset: 3010 is type 3 at
    // 0x010, so page 0x1000 gives RVA 0x1010.
    EXPECT_EQ(ListOf(bytes, ListRelocations).rows,
              (Rows{{"00001000", "00000988", "3010", "HIGHLOW", "0010", "00001010", ".text"},
                    {"00001000", "0000098A", "A020", "DIR64", "0020", "00001020", ".text"},
                    {"00001000", "0000098C", "4030", "HIGHADJ", "0030", "00001030", ".text"},
                    {"00001000", "0000098E", "0000", "ABSOLUTE", "0000", "00001000", ".text"},
                    {"00002000", "00000998", "5004", "5", "0004", "00002004", ".rdata"},
                    {"00002000", "0000099A", "7008", "7", "0008", "00002008", ".rdata"}}));
  }
}

// A block below 8 bytes or past the directory's end ends the walk with its notice, and
// none of its entries is listed; an all-zero block ends it silently.
TEST(RelocationListingTest, BadBlocksEndTheWalk) {
  struct Case {
    uint32_t second_size;
    uint32_t directory_size;
    size_t blocks, entries;
    const char* notice;
  };
  // The two intact blocks take 16 + 12 = 28 bytes; a directory of 36 leaves room for one more
  // 8-byte header, which is all zero.
  for (const Case c :
       {Case{4, 28, 2, 4, "SizeOfBlock 小于 8，重定位到此结束"},
        Case{0x100, 28, 2, 4, "块超出目录末尾，重定位到此结束"}, Case{12, 36, 2, 6, ""}}) {
    PeBuilder b = test::LoaderImage(false);
    // The second header starts 16 bytes in, and its SizeOfBlock is 4 bytes further.
    b.PutU32(kBlocks + 20, c.second_size);
    b.SetDirectory(5, test::kLoaderRdataRva + test::kRelocationsOffset, c.directory_size);
    const Rows blocks = ListOf(b.Bytes(), ListRelocationBlocks).rows;
    ASSERT_EQ(blocks.size(), c.blocks) << c.second_size;
    EXPECT_EQ(blocks.back()[5], c.notice);
    EXPECT_EQ(ListOf(b.Bytes(), ListRelocations).rows.size(), c.entries) << c.second_size;
  }
}

// A block whose size reaches far past the end of the file lists the entries the file
// holds; a directory Size of 0xFFFFFFFF walks to the end of the file and stops there.
TEST(RelocationListingTest, BoundedByTheFile) {
  PeBuilder b = test::LoaderImage(false);
  b.PutU32(kBlocks + 4, 0x7FFFFFF0);
  b.SetDirectory(5, test::kLoaderRdataRva + test::kRelocationsOffset, 0xFFFFFFFF);
  // (0xA00 - 0x980 - 8) / 2 = 60 entries fit before the file ends.
  EXPECT_EQ(ListOf(b.Bytes(), ListRelocations).rows.size(), (0xA00 - kBlocks - 8) / 2);
  const Rows blocks = ListOf(b.Bytes(), ListRelocationBlocks).rows;
  ASSERT_EQ(blocks.size(), 1u);
  // The count cell follows the declared size, not the entries the file holds.
  EXPECT_EQ(blocks[0][3], std::to_string((0x7FFFFFF0 - 8) / 2));
  EXPECT_EQ(ListOf(b.Bytes(), ListRelocations, 10).rows.size(), 10u);
}

TEST(RelocationListingTest, MachineSpecificTypes) {
  EXPECT_EQ(RelocationTypeName(5, 0x01C4), u"ARM_MOV32");
  EXPECT_EQ(RelocationTypeName(7, 0x01C4), u"THUMB_MOV32");
  EXPECT_EQ(RelocationTypeName(5, 0x0166), u"MIPS_JMPADDR");
  EXPECT_EQ(RelocationTypeName(9, 0x0166), u"MIPS_JMPADDR16");
  EXPECT_EQ(RelocationTypeName(5, 0x5064), u"RISCV_HIGH20");
  EXPECT_EQ(RelocationTypeName(7, 0x5064), u"RISCV_LOW12I");
  EXPECT_EQ(RelocationTypeName(8, 0x5064), u"RISCV_LOW12S");
  EXPECT_EQ(RelocationTypeName(8, 0x6264), u"LOONGARCH64_MARK_LA");
  // A type with no name for the machine is shown as its decimal number.
  EXPECT_EQ(RelocationTypeName(5, 0xAA64), u"5");
  EXPECT_EQ(RelocationTypeName(6, 0x014C), u"6");
  EXPECT_EQ(RelocationTypeName(15, 0x8664), u"15");
}

}  // namespace
}  // namespace orv
