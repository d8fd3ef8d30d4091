#include "listings/directories/signature_listing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "image/signed_data.h"
#include "tests/listings/listed.h"
#include "tests/support/counting_reader.h"
#include "tests/support/hostile_images.h"
#include "tests/support/loader_images.h"
#include "tests/support/signed_data_builder.h"

namespace orv {
namespace {

using test::ListOf;
using test::PeBuilder;
using test::Rows;
using test::SignedDataSpec;

enum Column {
  kOffset,
  kNesting,
  kAlgorithm,
  kDigest,
  kMatch,
  kSubject,
  kIssuer,
  kSerial,
  kNotBefore,
  kNotAfter,
  kSigningTime,
  kTimeSource,
  kNotice
};

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

Rows SignedRows(PeBuilder image, const std::vector<uint8_t>& blob, uint16_t type = 2) {
  test::AppendCertificate(image, blob, type);
  return ListOf(image.Bytes(), ListSignatures).rows;
}

// A signature over the image itself, with a counter-signature besides its own signing
// time, a second signer nested in it with only its own, and validity from before 1970 to
// past 2106: every cell.
TEST(SignatureListingTest, SignedImageCells) {
  const PeBuilder image = test::LoaderImage(true);
  SignedDataSpec nested;
  nested.digest_oid = "1.3.14.3.2.26";
  nested.digest = std::vector<uint8_t>(20, 0x11);  // not the image's
  nested.common_name = "Nested 签名者";
  nested.serial = 0x80;
  nested.signing_time = "20250601120000Z";
  SignedDataSpec outer;
  outer.digest = test::Sha256ToSign(image);
  outer.not_before = "19600229120000Z";
  outer.not_after = "21100101000001Z";
  outer.signing_time = "20251231000000Z";
  outer.counter_signing_time = "20260101083000Z";
  outer.nested = {test::BuildSignedData(nested)};
  test::PeBuilder signed_image = image;
  test::AppendCertificate(signed_image, test::BuildSignedData(outer));
  char offset[9];
  std::snprintf(offset, sizeof offset, "%08X",
                static_cast<unsigned>(image.Bytes().size() + 7) & ~7u);
  EXPECT_EQ(
      ListOf(signed_image.Bytes(), ListSignatures).rows,
      (Rows{{offset, "0", "SHA256", Hex(outer.digest), "一致", "CN=Orvaldin Test, O=Orvaldin",
             "CN=Orvaldin Test, O=Orvaldin", "1234", "1960-02-29 12:00:00", "2110-01-01 00:00:01",
             "2026-01-01 08:30:00", "PKCS#9 副署名", ""},
            {offset, "1", "SHA1", Hex(nested.digest), "不一致", "CN=Nested 签名者, O=Orvaldin",
             "CN=Nested 签名者, O=Orvaldin", "80", "2025-01-01 00:00:00", "2035-01-01 00:00:00",
             "2025-06-01 12:00:00", "签名者的 signingTime", ""}}));
}

// The signer's own signingTime fills the cell only without a counter-signature's or a time
// stamp's, and the counter-signature is looked for among the first kMaxTimeValuesTried
// values only.
TEST(SignatureListingTest, SigningTimeAndWhereItComesFrom) {
  const struct {
    const char* name;
    const char* signing_time;
    const char* counter_time;
    size_t empty_values;
    const char* shown;
    const char* source;
    const char* time_stamp = "";
  } cases[] = {
      {"neither", "", "", 0, "", ""},
      {"the signer's", "20240229235959Z", "", 0, "2024-02-29 23:59:59", "签名者的 signingTime"},
      {"the last value tried", "20240229235959Z", "20260101083000Z", kMaxTimeValuesTried - 1,
       "2026-01-01 08:30:00", "PKCS#9 副署名"},
      {"past the values tried", "20240229235959Z", "20260101083000Z", kMaxTimeValuesTried,
       "2024-02-29 23:59:59", "签名者的 signingTime"},
      {"a time stamp whose certificates are of another kind too", "20240229235959Z", "", 0,
       "2026-05-13 10:06:13", "RFC 3161 时间戳", "20260513100613Z"},
  };
  for (const auto& c : cases) {
    SignedDataSpec spec;
    spec.signing_time = c.signing_time;
    spec.counter_signing_time = c.counter_time;
    spec.empty_counter_values = c.empty_values;
    spec.time_stamp_time = c.time_stamp;
    const Rows rows = SignedRows(test::LoaderImage(false), test::BuildSignedData(spec));
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0][kSigningTime], c.shown) << c.name;
    EXPECT_EQ(rows[0][kTimeSource], c.source) << c.name;
    EXPECT_EQ(rows[0][kNotice], "") << c.name;
  }
}

// Signed data is decoded from what its outer element takes, within the entry and
// kMaxSignedData: an entry of 4 GiB reads its signature's bytes only, an element longer
// than the bound gives its row with a notice and nothing decoded, and one of indefinite
// length is decoded from the bound's prefix.
TEST(SignatureListingTest, SignedDataDecodedFromABoundedPrefix) {
  SignedDataSpec spec;
  spec.signing_time = "20260101083000Z";
  const std::vector<uint8_t> blob = test::BuildSignedData(spec);
  std::vector<uint8_t> long_header = {0x30, 0x83, 0x10, 0x00, 0x01};  // 1 MiB + 6 bytes
  std::vector<uint8_t> indefinite = {0x30, 0x80};
  const struct {
    const char* name;
    std::vector<uint8_t> blob;
    uint32_t length;
    const char* time;
    const char* notice;  // null: a reason, then the bound's notice
  } cases[] = {
      {"4 GiB entry", blob, 0xFFFFFFF0, "2026-01-01 08:30:00", ""},
      {"1 GiB entry", blob, 1u << 30, "2026-01-01 08:30:00", ""},
      {"element past the bound", long_header, 0xFFFFFFF0, "",
       "签名数据长 1048582 字节，超过 1 MiB，未解码"},
      {"indefinite length", indefinite, 0xFFFFFFF0, "", nullptr},
  };
  for (const auto& c : cases) {
    // The file ends with the entry: the image's hash reads what lies before it.
    const PeBuilder image = test::LongCertificateImage(c.blob, c.length);
    test::SparseReader sparse(image.Bytes(), test::kHostileCertificateOffset + uint64_t{c.length});
    test::CountingReader counted(sparse);
    const Rows rows = ListOf(counted, ListSignatures).rows;
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0][kSigningTime], c.time) << c.name;
    if (c.notice != nullptr) {
      EXPECT_EQ(rows[0][kNotice], c.notice) << c.name;
      EXPECT_LE(counted.Bytes(), image.Bytes().size() + 4096) << c.name;
    } else {
      const std::string bound = "；签名数据超过 1 MiB，只解码前 1 MiB";
      ASSERT_GT(rows[0][kNotice].size(), bound.size()) << c.name;
      EXPECT_EQ(rows[0][kNotice].substr(rows[0][kNotice].size() - bound.size()), bound) << c.name;
      EXPECT_LE(counted.Bytes(), kMaxSignedData + image.Bytes().size() + 4096) << c.name;
    }
  }
}

TEST(SignatureListingTest, DerElementSizes) {
  const struct {
    std::vector<uint8_t> head;
    std::optional<uint64_t> size;
  } cases[] = {
      {{0x30, 0x05}, 7},
      {{0x30, 0x81, 0x80}, 0x83},
      {{0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xF0}, 0xFFFFFFF6},
      {{0x30, 0x80}, std::nullopt},              // indefinite
      {{0x30, 0x85, 1, 0, 0, 0}, std::nullopt},  // more than 4 length octets
      {{0x30, 0x82, 0x01}, std::nullopt},        // cut
      {{0x1F, 0x05}, std::nullopt},              // a multi-byte tag
      {{0x30}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DerElementSize(c.head.data(), c.head.size()), c.size) << c.head.size();
  }
}

// Nesting that goes on is cut at its bound, and so are more siblings than the bound.
TEST(SignatureListingTest, NestingAndCountBounds) {
  std::vector<uint8_t> chain = test::BuildSignedData({});
  for (int i = 0; i < kMaxSignatureNesting + 3; ++i) {
    SignedDataSpec spec;
    spec.nested = {chain};
    chain = test::BuildSignedData(spec);
  }
  const Rows deep = SignedRows(test::LoaderImage(false), chain);
  ASSERT_EQ(deep.size(), size_t{kMaxSignatureNesting} + 1);
  EXPECT_EQ(deep.back()[kNesting], std::to_string(kMaxSignatureNesting));
  EXPECT_EQ(deep.back()[kNotice], "嵌套超过 8 层，更深的签名未读取");
  EXPECT_EQ(deep[kMaxSignatureNesting - 1][kNotice], "");

  SignedDataSpec wide;
  wide.nested.assign(kMaxSignatures + 10, test::BuildSignedData({}));
  const Rows rows = SignedRows(test::LoaderImage(false), test::BuildSignedData(wide));
  ASSERT_EQ(rows.size(), kMaxSignatures);
  EXPECT_EQ(rows[1][kNesting], "1");
  EXPECT_EQ(rows.back()[kNotice], "签名超过 64 个，其余未读取");
}

// Entries that give one row of their own: the offset and the notice or the library's
// reason, and never a signature's cells.
TEST(SignatureListingTest, EntriesThatHoldNoSignature) {
  std::vector<uint8_t> cut = test::BuildSignedData({});
  cut.resize(cut.size() / 2);
  std::vector<uint8_t> not_signed = {0x30, 0x03, 0x02, 0x01, 0x01};
  struct Case {
    const char* name;
    std::vector<uint8_t> blob;
    uint16_t type;
    const char* notice;  // null: any reason but none empty
  };
  const Case cases[] = {
      {"cut short", cut, 2, nullptr},
      {"garbage", std::vector<uint8_t>(40, 0xFF), 2, nullptr},
      {"empty", {}, 2, nullptr},
      {"a sequence of no PKCS#7", not_signed, 2, nullptr},
      {"X.509 type", test::BuildSignedData({}), 1,
       "wCertificateType 为 X509，不是 PKCS#7 签名数据"},
  };
  for (const Case& c : cases) {
    const Rows rows = SignedRows(test::LoaderImage(false), c.blob, c.type);
    ASSERT_EQ(rows.size(), 1u) << c.name;
    for (int column = kAlgorithm; column < kNotice; ++column) {
      EXPECT_EQ(rows[0][column], "") << c.name << " column " << column;
    }
    if (c.notice != nullptr) {
      EXPECT_EQ(rows[0][kNotice], c.notice) << c.name;
    } else {
      EXPECT_NE(rows[0][kNotice], "") << c.name;
    }
  }
  // A length past the end of the file: its notice, and nothing read.
  PeBuilder past = test::LoaderImage(false);
  test::AppendCertificate(past, test::BuildSignedData({}));
  past.Resize(past.Bytes().size() - 16);
  const Rows rows = ListOf(past.Bytes(), ListSignatures).rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][kNotice], "证书超出文件末尾");
  EXPECT_EQ(rows[0][kDigest], "");
}

// Without the signer's certificate the signer info still names the issuer and serial.
TEST(SignatureListingTest, SignerCertificateMissing) {
  SignedDataSpec spec;
  spec.with_certificate = false;
  spec.digest_oid = "2.16.840.1.101.3.4.2.3";
  spec.digest = std::vector<uint8_t>(64, 0x01);
  const Rows rows = SignedRows(test::LoaderImage(false), test::BuildSignedData(spec));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][kAlgorithm], "SHA512");
  EXPECT_EQ(rows[0][kMatch], "无法比较");
  EXPECT_EQ(rows[0][kSubject], "");
  EXPECT_EQ(rows[0][kIssuer], "CN=Orvaldin Test, O=Orvaldin");
  EXPECT_EQ(rows[0][kSerial], "1234");
  EXPECT_EQ(rows[0][kNotBefore], "");
  EXPECT_EQ(rows[0][kNotice], "签名者的证书不在签名数据中");
}

TEST(SignatureListingTest, Texts) {
  EXPECT_EQ(NameText({{"2.5.4.6", u"CN"}, {"1.2.3.4", u"x"}, {"2.5.4.3", u"a, b"}}),
            u"C=CN, 1.2.3.4=x, CN=a, b");
  EXPECT_EQ(SerialText({0x00, 0x00, 0x9A, 0x00}), u"9A00");
  EXPECT_EQ(SerialText({0x00}), u"00");
  EXPECT_EQ(DigestAlgorithmName("1.2.3"), u"1.2.3");
}

}  // namespace
}  // namespace orv
