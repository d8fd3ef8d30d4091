// The Authenticode hashes: what each form leaves out, and in which order it reads.
#include "listings/fingerprints/authenticode_listing.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "image/digest.h"
#include "image/text.h"
#include "tests/listings/fingerprints/listed_rows.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::Listed;
using test::PeBuilder;

std::string Sha256Of(const std::vector<uint8_t>& bytes) {
  return ToUtf8(LowerHex(DigestOf(DigestKind::kSha256, bytes.data(), bytes.size())));
}

// The bytes of `bytes` in [start, end).
std::vector<uint8_t> Part(const std::vector<uint8_t>& bytes, size_t start, size_t end) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(start),
          bytes.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(AuthenticodeListingTest, TheFormsLeaveOutTheChecksumTheEntryAndTheTable) {
  // Headers to 0x400, .b's raw data before .a's, and a certificate table at the end.
  PeBuilder b(0x900);
  b.SetNtU32(test::kNtSizeOfHeaders, 0x400);
  b.AddSection(".a", 0x200, 0x1000, 0x200, 0x600);
  b.AddSection(".b", 0x200, 0x2000, 0x200, 0x400);
  for (size_t i = 0x300; i < 0x900; i += 7) b.PutU8(i, static_cast<uint8_t>(i));
  b.SetNtU32(test::kNtCheckSum, 0xAABBCCDD);
  b.SetDirectory(4, 0x800, 0x100);
  const std::vector<uint8_t>& f = b.Bytes();
  const size_t checksum = 0x80 + test::kNtCheckSum, entry = 0x80 + test::kNtDataDirectory + 32;
  const auto rows = Listed(f, ListAuthenticode);
  ASSERT_EQ(rows.size(), 2u) << "no padded form for a signed file";
  const std::vector<uint8_t> headers =
      Joined({Part(f, 0, checksum), Part(f, checksum + 4, entry), Part(f, entry + 8, 0x400)});
  EXPECT_EQ(rows[1][1], Sha256Of(Joined({headers, Part(f, 0x400, 0x800)})));
  EXPECT_EQ(rows[0][1], Sha256Of(Joined({headers, Part(f, 0x400, 0x600), Part(f, 0x600, 0x800)})));
  // .a after .b in the file, with a gap between them: the document's form follows the raw
  // pointers, and its rest starts at the sum of the lengths hashed (0x600), so that it
  // leaves out the gap and takes .a's bytes twice.
  PeBuilder gap = b;
  gap.PutU32(static_cast<size_t>(gap.SectionHeaderOffset(0)) + 16, 0x100);
  gap.PutU32(static_cast<size_t>(gap.SectionHeaderOffset(1)) + 16, 0x100);
  const std::vector<uint8_t>& g = gap.Bytes();
  const std::vector<uint8_t> gap_headers =
      Joined({Part(g, 0, checksum), Part(g, checksum + 4, entry), Part(g, entry + 8, 0x400)});
  const auto gap_rows = Listed(g, ListAuthenticode);
  EXPECT_EQ(gap_rows[0][1], Sha256Of(Joined({gap_headers, Part(g, 0x400, 0x500),
                                             Part(g, 0x600, 0x700), Part(g, 0x600, 0x800)})));
  EXPECT_EQ(gap_rows[1][1], Sha256Of(Joined({gap_headers, Part(g, 0x400, 0x800)})));

  // Unsigned: the whole file but the checksum, then zeros up to a multiple of 8.
  PeBuilder unsigned_image = b;
  unsigned_image.SetDirectory(4, 0, 0);
  unsigned_image.Resize(0x803);
  const std::vector<uint8_t>& u = unsigned_image.Bytes();
  const auto unsigned_rows = Listed(u, ListAuthenticode);
  ASSERT_EQ(unsigned_rows.size(), 3u);
  const std::vector<uint8_t> rest =
      Joined({Part(u, 0, checksum), Part(u, checksum + 4, entry), Part(u, entry + 8, 0x803)});
  EXPECT_EQ(unsigned_rows[1][1], Sha256Of(rest));
  EXPECT_EQ(unsigned_rows[2][0], "补齐 8 字节");
  EXPECT_EQ(unsigned_rows[2][1], Sha256Of(Joined({rest, std::vector<uint8_t>(5, 0)})));
}

}  // namespace
}  // namespace orv
