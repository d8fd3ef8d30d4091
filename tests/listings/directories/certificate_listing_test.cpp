/*
 * Builds small PE images in memory, lists their certificate table through ListOf and compares the
 * rows cell by cell. The bad-input cases patch a fresh image's first length or its directory
 * entry, so no case sees another's changes.
 */
#include "listings/directories/certificate_listing.h"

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

// Serves both as the write position and as the directory's address, because directory 4 holds a
// file offset, not an RVA.
constexpr uint32_t kTable = test::kCertificatesOffset;

// The second entry ends at 5E8 + 0C = 5F4, and rounding up to 8 puts the third at 5F8.
TEST(CertificateListingTest, EntriesEightByteAligned) {
  EXPECT_EQ(
      ListOf(test::LoaderImage(false).Bytes(), ListCertificates).rows,
      (Rows{
          {"000005D8", "00000010", "0200", "WIN_CERT_REVISION_2_0", "0002", "PKCS_SIGNED_DATA", ""},
          {"000005E8", "0000000C", "0200", "WIN_CERT_REVISION_2_0", "0004", "TS_STACK_SIGNED", ""},
          {"000005F8", "00000008", "0100", "WIN_CERT_REVISION_1_0", "0001", "X509", ""}}));
}

// A length below 8 ends the walk; one past the table or the file is listed with its
// notice and ends it; a table that starts past the file lists nothing.
TEST(CertificateListingTest, BadLengths) {
  struct Case {
    uint32_t first_length;
    uint32_t size;
    size_t rows;
    const char* notice;
  };
  // Size 0x20 ends the table at 5F8, exactly where the third entry would start, so two rows remain
  // without a notice.
  for (const Case c : {Case{4, 0x28, 1, "dwLength 小于 8，证书表到此结束"},
                       Case{0x30, 0x28, 1, "证书超出证书表末尾"},
                       Case{0x10000, 0xFFFFFFFF, 1, "证书超出文件末尾"}, Case{16, 0x20, 2, ""}}) {
    PeBuilder b = test::LoaderImage(false);
    b.PutU32(kTable, c.first_length);
    b.SetDirectory(4, kTable, c.size);
    const Rows rows = ListOf(b.Bytes(), ListCertificates).rows;
    ASSERT_EQ(rows.size(), c.rows) << c.first_length;
    EXPECT_EQ(rows.back()[6], c.notice) << c.first_length;
  }
  PeBuilder past = test::LoaderImage(false);
  past.SetDirectory(4, 0x10000, 0x100);
  EXPECT_TRUE(ListOf(past.Bytes(), ListCertificates).rows.empty());
}

// A type without a name shows its decimal number.
TEST(CertificateListingTest, TypeNames) {
  EXPECT_EQ(CertificateTypeName(3), u"RESERVED_1");
  EXPECT_EQ(CertificateTypeName(9), u"9");
}

}  // namespace
}  // namespace orv
