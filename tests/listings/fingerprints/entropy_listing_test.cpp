// The entropy table: each section's raw data as the common reader takes it, and the file.
#include "listings/fingerprints/entropy_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/listings/fingerprints/listed_rows.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::Listed;
using test::Md5Of;
using test::PeBuilder;
using test::Rows;

TEST(EntropyListingTest, RawDataRoundedDownCutAtTheEndAndTheWholeFile) {
  PeBuilder b(0x800);
  b.SetNtU32(test::kNtFileAlignment, 0x200);
  // With 0x100 zeros and 0x100 ones, the 0x200 bytes have an entropy of exactly 1 bit per byte.
  // Read from 0x410 without rounding, the range would hold 0x108 zeros and 0xF8 ones and show
  // 0.999, so the 1.000 below also checks the start.
  for (size_t i = 0; i < 0x200; ++i) b.PutU8(0x400 + i, static_cast<uint8_t>(i & 1));
  b.AddSection(".text", 0x200, 0x1000, 0x200, 0x410, 0x60000020);  // starts at 0x400
  b.AddSection(".data", 0x200, 0x2000, 0x800, 0x600, 0xC0000040);  // cut to 0x200
  b.AddSection(".bss", 0x2000, 0x3000, 0, 0, 0xC0000080);
  const Rows rows = Listed(b.Bytes(), ListEntropy);
  ASSERT_EQ(rows.size(), 4u);
  // The MD5 cell is compared with itself here; the last expectation checks it against the bytes.
  EXPECT_EQ(rows[0], (std::vector<std::string>{".text", "00000400", "00000200", "1.000", rows[0][4],
                                               "可执行"}));
  // 0x600 + 0x800 would end at 0xE00, but the file ends at 0x800.
  EXPECT_EQ(rows[1][1] + " " + rows[1][2] + " " + rows[1][3] + " " + rows[1][5],
            "00000600 00000200 0.000 可写");
  // A section without raw data keeps its row, with the MD5 of the empty message.
  EXPECT_EQ(rows[2], (std::vector<std::string>{".bss", "00000000", "00000000", "0.000",
                                               "d41d8cd98f00b204e9800998ecf8427e", "可写"}));
  EXPECT_EQ(rows[3][0] + " " + rows[3][1] + " " + rows[3][2], "整个文件 00000000 00000800");
  EXPECT_EQ(rows[3][4], "") << "the file hashes give the file's MD5";
  std::string text;
  for (size_t i = 0; i < 0x200; ++i) text += static_cast<char>(i & 1);
  EXPECT_EQ(rows[0][4], Md5Of(text));
}

}  // namespace
}  // namespace orv
