// The one reading of the fingerprint tables: the tables asked together give what each
// gives alone and read the file once; headers that share their raw data read it once;
// and the budget that bounds what hostile headers make the tables hash.
#include "listings/fingerprints/fingerprint_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "image/digest.h"
#include "image/file_reader.h"
#include "image/text.h"
#include "listings/fingerprints/anomaly_listing.h"
#include "listings/fingerprints/authenticode_listing.h"
#include "listings/fingerprints/entropy.h"
#include "listings/fingerprints/entropy_listing.h"
#include "listings/fingerprints/fingerprint_session.h"
#include "listings/format_notice.h"
#include "listings/table_registry.h"
#include "tests/listings/fingerprints/listed_rows.h"
#include "tests/support/counting_reader.h"
#include "tests/support/overlapping_sections.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::CountingReader;
using test::PeBuilder;
using test::Rows;

std::vector<FingerprintSession::Listing> FingerprintListings() {
  std::vector<FingerprintSession::Listing> listings;
  for (const TableEntry& table : Tables()) {
    if (table.fingerprint) listings.push_back(table.listing.rows);
  }
  return listings;
}

// Every fingerprint table through one session, with what it read of the file.
struct Together {
  std::vector<Rows> tables;
  uint32_t notices = 0;
  uint64_t bytes_read = 0;
};
Together ListedTogether(const std::vector<uint8_t>& bytes) {
  MemoryReader memory(bytes);
  CountingReader counted(memory);
  ImageContext image(counted);
  FingerprintSession session(image, FingerprintListings());
  Together together;
  for (const FingerprintSession::Listing listing : FingerprintListings()) {
    test::RecordingSink sink;
    together.notices |= session.List(listing, sink).notices;
    together.tables.push_back(sink.Utf8());
  }
  together.bytes_read = counted.Bytes();
  return together;
}

// Bytes that are never the same for long, so that every digest and histogram differs.
void Scramble(PeBuilder& b, size_t from, size_t to) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(to - from);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  b.PutBytes(from, bytes.data(), bytes.size());
}

// A file of three blocks of the reading and more: two sections, the second writable and
// executable, a checksum that does not match and an overlay.
constexpr uint32_t kPlainSize = 0x2C0000;
PeBuilder Plain() {
  PeBuilder b(kPlainSize);
  b.SetNtU32(test::kNtSizeOfHeaders, 0x400);
  Scramble(b, 0x400, kPlainSize);
  b.AddSection(".text", 0x180000, 0x1000, 0x180000, 0x400, 0x60000020);
  b.AddSection(".data", 0x100000, 0x200000, 0x100000, 0x180400, 0xE0000040);
  b.SetNtU32(test::kNtAddressOfEntryPoint, 0x1000);
  b.SetNtU32(test::kNtCheckSum, 0x1234);
  return b;
}

TEST(FingerprintSessionTest, TablesAskedTogetherGiveWhatEachGivesAloneFromOneReading) {
  PeBuilder gap = Plain();  // .data starts later: the document form goes back for its rest
  gap.PutU32(static_cast<size_t>(gap.SectionHeaderOffset(1)) + 20, 0x180600);
  PeBuilder signed_image = Plain();
  signed_image.SetDirectory(4, kPlainSize - 0x1000, 0x1000);
  const std::vector<uint8_t> text(5000, 'x');
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint64_t read_again;  // by the document form
  };
  const Case cases[] = {
      {"plain", Plain().Bytes(), 0},
      {"gap", gap.Bytes(), kPlainSize},
      {"signed", signed_image.Bytes(), 0},
      {"text", text, 0},
  };
  const std::vector<FingerprintSession::Listing> listings = FingerprintListings();
  for (const Case& c : cases) {
    const Together together = ListedTogether(c.bytes);
    ASSERT_EQ(together.tables.size(), listings.size());
    for (size_t i = 0; i < listings.size(); ++i) {
      EXPECT_EQ(together.tables[i], test::Listed(c.bytes, listings[i])) << c.name << " " << i;
    }
    EXPECT_EQ(together.notices, 0u) << c.name;
    // The file once, the document's ranges when they go back, and the small reads of the
    // headers, the section table and the imports.
    EXPECT_LE(together.bytes_read, c.bytes.size() + c.read_again + 0x10000) << c.name;
    EXPECT_GE(together.bytes_read, c.bytes.size()) << c.name;
  }
}

TEST(FingerprintPassTest, TheAuthenticodeHashesReadNothingOfTheCertificateTable) {
  PeBuilder b = Plain();
  b.Resize(kPlainSize + 0x400000);
  b.SetDirectory(4, kPlainSize, 0x400000);
  MemoryReader memory(b.Bytes());
  CountingReader counted(memory);
  ImageContext image(counted);
  const FingerprintFigures figures = ReadFingerprints(image, kNeedAuthenticode);
  EXPECT_LE(counted.Bytes(), kPlainSize + 0x10000);
  EXPECT_EQ(LowerHex(figures.linear[0]), LinearAuthenticode(image)[0]);
  EXPECT_LE(counted.Bytes(), 2 * (kPlainSize + 0x10000));
}

TEST(FingerprintPassTest, HeadersThatShareTheirRawDataHashItOnce) {
  // 16,384 headers: the dump's hostile-file test takes the most there can be.
  const std::vector<uint8_t> bytes = test::OverlappingSections(16384);
  MemoryReader memory(bytes);
  CountingReader counted(memory);
  ImageContext image(counted);
  const FingerprintFigures figures =
      ReadFingerprints(image, kNeedEntropy | kNeedAnomalies | kNeedAuthenticode | kNeedFileHashes);
  // The file once, and the section table, which is nearly all of it, once by the reading,
  // once to find the overlay's start and once for the address map.
  EXPECT_LE(counted.Bytes(), 4 * bytes.size());
  ASSERT_EQ(figures.sections.size(), 16384u);
  EXPECT_EQ(figures.ranges.size(), 1u);
  EXPECT_FALSE(figures.sections_cut);
  EXPECT_EQ(figures.ranges[0].md5.size, 16u);
  EXPECT_EQ(LowerHex(figures.ranges[0].md5), LowerHex(figures.md5));
  EXPECT_EQ(figures.ranges[0].entropy, figures.file_entropy);
  // The document would hash the file 16,384 times.
  EXPECT_TRUE(figures.document_cut);

  test::RecordingSink rows;
  const ListingResult authenticode = ListAuthenticode(image, figures, rows);
  EXPECT_EQ(authenticode.notices, kNoticeDocumentFormCut);
  ASSERT_EQ(rows.rows.size(), 3u);
  EXPECT_EQ(rows.Utf8()[0], (std::vector<std::string>{"文档形式", "", ""}));
  EXPECT_EQ(rows.rows[1][1], LinearAuthenticode(image)[0]);
  test::RecordingSink entropy;
  EXPECT_EQ(ListEntropy(image, figures, entropy).notices, 0u);
  EXPECT_EQ(entropy.rows.size(), 16385u);
  EXPECT_EQ(entropy.rows[16383][4], LowerHex(figures.md5));
}

TEST(FingerprintPassTest, SectionsPastTheBudgetGetNoFigures) {
  // Ranges from 8 × i up to the end of a file of 1 MiB: the 130 MiB of the budget hold
  // the first 130 of them, and no more.
  const std::vector<uint8_t> bytes = test::OverlappingSections(300, 8);
  ASSERT_LT(bytes.size(), 1u << 20);
  PeBuilder big;
  big.Bytes() = bytes;
  big.Resize(1 << 20);
  for (size_t i = 0; i < 300; ++i) {
    big.PutU32(static_cast<size_t>(big.SectionHeaderOffset(i)) + 16,
               (1u << 20) - 8 * static_cast<uint32_t>(i));
  }
  const uint64_t budget = 2 * (uint64_t{1} << 20) + kHashBudgetFloor;
  size_t fitting = 0;
  for (uint64_t hashed = 0; hashed + (1u << 20) - 8 * fitting <= budget; ++fitting) {
    hashed += (1u << 20) - 8 * fitting;
  }
  MemoryReader memory(big.Bytes());
  ImageContext image(memory);
  const FingerprintFigures figures = ReadFingerprints(image, kNeedEntropy | kNeedAnomalies);
  EXPECT_TRUE(figures.sections_cut);
  ASSERT_EQ(figures.sections.size(), 300u);
  EXPECT_NE(figures.Of(figures.sections[fitting - 1]), nullptr);
  EXPECT_EQ(figures.Of(figures.sections[fitting]), nullptr);
  test::RecordingSink entropy;
  EXPECT_EQ(ListEntropy(image, figures, entropy).notices, kNoticeSectionFiguresCut);
  // The sections within the budget, then the whole file.
  EXPECT_EQ(entropy.rows.size(), fitting + 1);
  EXPECT_EQ(entropy.Utf8().back()[0], "整个文件");
  test::RecordingSink anomalies;
  EXPECT_EQ(ListAnomalies(image, figures, anomalies, 0).notices, kNoticeSectionFiguresCut);
}

TEST(FingerprintPassTest, NoMoreThanTheLiveBoundOfRangesAreReadAtOnce) {
  // 1,100 ranges from i up to the end of the file: all are being read at byte 1,100.
  const std::vector<uint8_t> bytes = test::OverlappingSections(1100, 1);
  MemoryReader memory(bytes);
  ImageContext image(memory);
  const FingerprintFigures figures = ReadFingerprints(image, kNeedEntropy);
  ASSERT_EQ(figures.sections.size(), 1100u);
  EXPECT_TRUE(figures.sections_cut);
  EXPECT_NE(figures.Of(figures.sections[kLiveRanges - 1]), nullptr);
  EXPECT_EQ(figures.Of(figures.sections[kLiveRanges]), nullptr);
  // A range read beside a thousand others has the figures it has alone.
  PeBuilder alone;
  alone.Bytes() = bytes;
  alone.SetNtU16(test::kNtNumberOfSections, 1);
  alone.PutU32(static_cast<size_t>(alone.SectionHeaderOffset(0)) + 20, kLiveRanges - 1);
  alone.PutU32(static_cast<size_t>(alone.SectionHeaderOffset(0)) + 16,
               static_cast<uint32_t>(bytes.size()) - (kLiveRanges - 1));
  EXPECT_EQ(test::Listed(alone.Bytes(), ListEntropy)[0][3],
            ToUtf8(EntropyText(figures.Of(figures.sections[kLiveRanges - 1])->entropy)));
}

TEST(ByteHistogramTest, PiecesCountedOnceGiveTheEntropyOfTheWhole) {
  std::mt19937 random(3);
  std::vector<uint8_t> bytes(200000);
  // Few values at first, so that the order in which the rest first come matters, and
  // three that first come far on, in an order of their own.
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(i < 5000 ? random() % 4 : random() % 250);
  }
  bytes[199990] = 255;
  bytes[150000] = 253;
  bytes[199999] = 254;
  ByteHistogram whole;
  whole.Add(bytes.data(), bytes.size());
  // The entropy summed in the order of first appearance, as the common reader sums it.
  std::vector<uint64_t> counts(256);
  std::vector<uint8_t> order;
  for (const uint8_t b : bytes) {
    if (counts[b]++ == 0) order.push_back(b);
  }
  double expected = 0;
  for (const uint8_t value : order) {
    const double p = static_cast<double>(counts[value]) / static_cast<double>(bytes.size());
    expected -= p * (std::log(p) / std::log(2.0));
  }
  EXPECT_EQ(whole.Entropy(), expected);
  ByteHistogram pieces;
  for (size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 + 1) {
    const size_t length = std::min(piece, bytes.size() - at);
    ByteCounts counted;
    counted.Count(bytes.data() + at, length);
    pieces.Add(bytes.data() + at, length, counted);
  }
  EXPECT_EQ(pieces.Total(), whole.Total());
  EXPECT_EQ(pieces.Entropy(), expected);
}

}  // namespace
}  // namespace orv
