// The strings table on images the tests build: each string's offset, RVA and place (the
// headers, a section, a gap, a resource entry, the certificate table, the overlay), a
// string across a section's edge, a block's edge and at the end of the file, a stretch of
// the file, and the ends that a sink and a progress set.
#include "listings/strings/strings_listing.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/utf.h"
#include "image/file_reader.h"
#include "image/image_context.h"
#include "image/pe_format.h"
#include "tests/support/pe_builder.h"
#include "tests/support/recording_list.h"
#include "tests/support/resource_builder.h"

namespace orv {
namespace {

using Cells = std::vector<std::string>;

// The rows by their offset cell, each as RVA, place, encoding, length and text.
std::map<std::string, Cells> Listed(const std::vector<uint8_t>& bytes,
                                    const StringOptions& options = {},
                                    ListingResult* result = nullptr) {
  MemoryReader reader(bytes);
  ImageContext image(reader);
  test::RecordingSink sink;
  const ListingResult listed = ListStrings(image, options, sink);
  if (result != nullptr) *result = listed;
  std::map<std::string, Cells> rows;
  for (const auto& row : sink.Utf8()) {
    EXPECT_EQ(row.size(), kStringColumns.size());
    rows[row[0]] = Cells(row.begin() + 1, row.end());
  }
  return rows;
}

// .text at RVA 0x1000 and .data at RVA 0x3000 side by side in the file, a gap, .rsrc with a
// VERSION resource, then the certificate table and more in the overlay.
test::PeBuilder PlacesImage() {
  test::PeBuilder b(0x1800);
  b.AddSection(".text", 0x400, 0x1000, 0x400, 0x400);
  b.AddSection(".data", 0x400, 0x3000, 0x400, 0x800);
  b.AddSection(".rsrc", 0x400, 0x4000, 0x400, 0xE00);
  const std::string version = "version text";
  test::LayoutResources(b, 2, 0, {{16, 1, 0x0409, {version.begin(), version.end()}}});
  b.SetDirectory(kDirectorySecurity, 0x1400, 0x100);
  b.PutString(0x40, "in the headers");
  b.PutString(0x500, "in the code");
  b.PutString(0x7FA, "across the edge");
  b.PutString(0xC10, "in no section");
  b.PutString(0x1410, "a certificate");
  b.PutString(0x1600, "past the sections");
  const std::string tail = "at the end";
  b.PutBytes(0x1800 - tail.size(), tail.data(), tail.size());
  return b;
}

TEST(StringsListing, EachStringWithItsRvaAndPlace) {
  const test::PeBuilder image = PlacesImage();
  const auto rows = Listed(image.Bytes());
  EXPECT_EQ(rows.at("00000040"), (Cells{"00000040", "首部", "ASCII", "14", "in the headers"}));
  EXPECT_EQ(rows.at("00000500"), (Cells{"00001100", ".text", "ASCII", "11", "in the code"}));
  // A string is where its first byte is.
  EXPECT_EQ(rows.at("000007FA"), (Cells{"000013FA", ".text", "ASCII", "15", "across the edge"}));
  EXPECT_EQ(rows.at("00000C10"), (Cells{"", "", "ASCII", "13", "in no section"}));
  const auto version = std::find_if(
      rows.begin(), rows.end(), [](const auto& row) { return row.second[4] == "version text"; });
  ASSERT_NE(version, rows.end());
  EXPECT_EQ(version->second[1], "VERSION/1/0409");
  EXPECT_EQ(version->second[0].substr(0, 5), "00004");
  EXPECT_EQ(rows.at("00001410"), (Cells{"", "证书表", "ASCII", "13", "a certificate"}));
  EXPECT_EQ(rows.at("00001600"), (Cells{"", "附加数据", "ASCII", "17", "past the sections"}));
  EXPECT_EQ(rows.at("000017F6"), (Cells{"", "附加数据", "ASCII", "10", "at the end"}));
}

TEST(StringsListing, AStretchOfTheFileCutsTheStringsAtItsEdges) {
  StringOptions options;
  options.begin = 0x400;
  options.end = 0x800;
  const auto rows = Listed(PlacesImage().Bytes(), options);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.at("00000500")[4], "in the code");
  EXPECT_EQ(rows.at("000007FA")[4], "across");
}

TEST(StringsListing, AStringAcrossABlocksEdgeIsOne) {
  test::PeBuilder b(2 * kStringBlock + 0x100);
  b.PutString(kStringBlock - 3, "over the block's edge");
  const std::u16string wide = u"wide over the edge";
  for (size_t i = 0; i < wide.size(); ++i)
    b.PutU16(2 * kStringBlock - 7 + 2 * i, static_cast<uint16_t>(wide[i]));
  const auto rows = Listed(b.Bytes());
  char offset[16];
  snprintf(offset, sizeof offset, "%08zX", kStringBlock - 3);
  EXPECT_EQ(rows.at(offset)[3], "21");
  snprintf(offset, sizeof offset, "%08zX", 2 * kStringBlock - 7);
  // With no section, everything past the optional header is the overlay.
  EXPECT_EQ(rows.at(offset), (Cells{"", "附加数据", "UTF-16LE", "18", "wide over the edge"}));
}

class StopAt final : public StringProgress {
 public:
  bool Read(uint64_t done, uint64_t total) override {
    EXPECT_LE(done, total);
    reads.push_back(done);
    return false;
  }
  std::vector<uint64_t> reads;
};

TEST(StringsListing, TheRowBoundAndTheProgressEndTheScan) {
  const test::PeBuilder image = PlacesImage();
  MemoryReader reader(image.Bytes());
  ImageContext context(reader);
  test::RecordingSink two(2);
  const ListingResult bounded = ListStrings(context, StringOptions{}, two);
  EXPECT_TRUE(bounded.stopped);
  EXPECT_EQ(bounded.rows, 2u);

  test::PeBuilder large(3 * kStringBlock);
  large.PutString(10, "first block");
  large.PutString(2 * kStringBlock, "third block");
  MemoryReader large_reader(large.Bytes());
  ImageContext large_image(large_reader);
  test::RecordingSink rows;
  StopAt stop;
  const ListingResult stopped = ListStrings(large_image, StringOptions{}, rows, &stop);
  EXPECT_EQ(stop.reads, (std::vector<uint64_t>{kStringBlock}));
  EXPECT_FALSE(stopped.stopped);
  ASSERT_FALSE(rows.rows.empty());
  for (const auto& row : rows.Utf8()) EXPECT_NE(row[5], "third block");
}

TEST(StringsListing, TheDumpsOptionsSetTheRule) {
  test::PeBuilder b(0x800);
  b.PutString(0x600, "short");
  b.PutString(0x610, "a longer one");
  MemoryReader reader(b.Bytes());
  ImageContext image(reader);
  ListingOptions options;
  options.strings.min_length = 8;
  test::RecordingSink sink;
  ListStrings(image, options, sink);
  bool short_one = false, long_one = false;
  for (const auto& row : sink.Utf8()) {
    short_one = short_one || row[5] == "short";
    long_one = long_one || row[5] == "a longer one";
    EXPECT_GE(std::stoi(row[4]), 8);
  }
  EXPECT_FALSE(short_one);
  EXPECT_TRUE(long_one);
}

}  // namespace
}  // namespace orv
