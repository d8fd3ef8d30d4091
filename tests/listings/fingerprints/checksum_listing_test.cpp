// The checksum: the words with the carry folded, and the field skipped wherever it lies.
#include "listings/fingerprints/checksum_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/file_reader.h"
#include "tests/listings/fingerprints/listed_rows.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::Figures;
using test::PeBuilder;

TEST(ChecksumListingTest, TheFieldCountsAsZeroWhereverItLies) {
  for (const uint32_t lfanew : {0x80u, 0x82u, 0x81u}) {
    PeBuilder b(0x401);  // an odd length: the last byte is padded
    b.SetLfanew(lfanew);
    b.WriteNtDefaults();
    b.PutU8(0x400, 0xAB);
    const auto before = Figures(b.Bytes(), ListChecksum);
    EXPECT_EQ(before.at("存储值"), "00000000");
    EXPECT_EQ(before.at("结果"), "未设置");
    const uint32_t computed = std::stoul(before.at("计算值"), nullptr, 16);
    b.SetNtU32(test::kNtCheckSum, computed);
    EXPECT_EQ(Figures(b.Bytes(), ListChecksum).at("结果"), "一致") << lfanew;
    b.SetNtU32(test::kNtCheckSum, computed + 1);
    EXPECT_EQ(Figures(b.Bytes(), ListChecksum).at("结果"), "不一致") << lfanew;
  }
}

TEST(ChecksumListingTest, WordsWithTheCarryFoldedPlusTheLength) {
  // 0xFFFF + 0xFFFF + 0x0002 (the odd byte) is 0x20000, which folds to 2; plus 5 bytes.
  // The field lies past the end: nothing of it counts.
  const std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0x02};
  MemoryReader reader(bytes);
  EXPECT_EQ(ComputeImageChecksum(reader, 0x100), 7u);
  // The field over the second word and the odd byte: 0xFFFF + 5.
  EXPECT_EQ(ComputeImageChecksum(reader, 2), 0xFFFFu + 5u);
}

TEST(ChecksumListingTest, BlocksOfAnyLengthAtAnyOffsetSumAsOneWord) {
  // Long runs, which the sums take eight bytes at a time, and every parity of start.
  std::vector<uint8_t> bytes(20011);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + i / 7);
  uint64_t words = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i < 0x1001 || i >= 0x1005) words += uint64_t{bytes[i]} << (8 * (i & 1));
  }
  while (words > 0xFFFF) words = (words & 0xFFFF) + (words >> 16);
  const uint32_t expected = static_cast<uint32_t>(words + bytes.size());
  MemoryReader reader(bytes);
  EXPECT_EQ(ComputeImageChecksum(reader, 0x1001), expected);
  ChecksumSum sum(0x1001);
  for (size_t at = 0, length = 1; at < bytes.size(); at += length, length = length * 2 + 1) {
    length = std::min(length, bytes.size() - at);
    sum.Add(at, bytes.data() + at, length);
  }
  EXPECT_EQ(sum.Finish(bytes.size()), expected);
}

}  // namespace
}  // namespace orv
