/*
 * Checks the CLR header listing and the short .NET version text against images built in memory.
 * Both are run on the same bytes, so a damaged metadata root has to show in the rows and in the
 * text alike.
 */
#include "listings/directories/clr_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "tests/listings/listed.h"
#include "tests/support/loader_images.h"

namespace orv {
namespace {

using test::ListOf;
using test::PeBuilder;
using test::Rows;

// Added to a metadata row's index below, so a change in the number of header rows is made here
// alone.
constexpr size_t kHeaderRows = 19;  // the header's fields before the metadata root's

std::u16string DotNet(const std::vector<uint8_t>& bytes) {
  MemoryReader reader(bytes);
  ImageContext image(reader);
  return DotNetText(image);
}

// After the header come eight root rows, then one row for each of the five streams.
TEST(ClrListingTest, HeaderMetadataRootAndStreams) {
  const Rows rows = ListOf(test::LoaderImage(true).Bytes(), ListClr).rows;
  ASSERT_EQ(rows.size(), kHeaderRows + 8 + 5);
  EXPECT_EQ(rows[1], (std::vector<std::string>{"MajorRuntimeVersion", "0002", "2.5"}));
  // 00020003 is 0x1 + 0x2 + 0x20000, named from the lowest bit up.
  EXPECT_EQ(rows[5], (std::vector<std::string>{"Flags", "00020003",
                                               "ILONLY | 32BITREQUIRED | 32BITPREFERRED"}));
  EXPECT_EQ(rows[6], (std::vector<std::string>{"EntryPointToken", "06000001", ""}));
  EXPECT_EQ(rows[kHeaderRows],
            (std::vector<std::string>{"Metadata.Signature", "424A5342", "BSJB"}));
  EXPECT_EQ(rows[kHeaderRows + 5][1], "v4.0.30319");
  EXPECT_EQ(rows[kHeaderRows + 7], (std::vector<std::string>{"Metadata.Streams", "0005", "5"}));
  // The file offset is the metadata's own start plus the stream's offset: 350 + 6C = 3BC.
  EXPECT_EQ(rows[kHeaderRows + 8], (std::vector<std::string>{"Stream #~", "0000006C",
                                                             "Size 000001A4，文件偏移 000003BC"}));
  EXPECT_EQ(rows.back()[0], "Stream #Blob");
  EXPECT_EQ(DotNet(test::LoaderImage(false).Bytes()), u".NET v4.0.30319");
}

// A root that is not BSJB says so; a stream count past the metadata's Size stops at it;
// a version without its terminator ends at Length.
TEST(ClrListingTest, BadMetadata) {
  PeBuilder bad = test::LoaderImage(false);
  bad.PutU8(test::kMetadataOffset, 'X');
  const Rows rows = ListOf(bad.Bytes(), ListClr).rows;
  ASSERT_EQ(rows.size(), kHeaderRows + 1);
  EXPECT_EQ(rows.back()[2], "不是 BSJB：元数据无法读取");
  EXPECT_EQ(DotNet(bad.Bytes()), u"");

  PeBuilder many = test::LoaderImage(false);
  // The stream count lies at 30: 16 bytes before the version, 12 of padded version and 2 of flags.
  many.PutU16(test::kMetadataOffset + 30, 0xFFFF);
  EXPECT_EQ(ListOf(many.Bytes(), ListClr).rows.size(), kHeaderRows + 8 + 5);
  // 0x40 is 32 bytes of root, 12 for the #~ header and 20 for the next one.
  many.PutU32(0x590 + 12, 0x40);  // MetaData.Size: the first two stream headers
  EXPECT_EQ(ListOf(many.Bytes(), ListClr).rows.size(), kHeaderRows + 8 + 2);

  PeBuilder unterminated = test::LoaderImage(false);
  // The fields after the version follow its Length, so they shift too; only the version is checked
  // here.
  unterminated.PutU32(test::kMetadataOffset + 12, 4);
  const Rows cut = ListOf(unterminated.Bytes(), ListClr).rows;
  EXPECT_EQ(cut[kHeaderRows + 5][1], "v4.0");
  EXPECT_EQ(DotNet(unterminated.Bytes()), u".NET v4.0");
}

TEST(ClrListingTest, FlagsAndAbsence) {
  EXPECT_EQ(ClrFlagsText(0x1001C),
            u"IL_LIBRARY | STRONGNAMESIGNED | NATIVE_ENTRYPOINT | TRACKDEBUGDATA");
  // A bit without a name is kept as eight hex digits.
  EXPECT_EQ(ClrFlagsText(0x40000), u"0x00040000");
  PeBuilder none = test::LoaderImage(false);
  // No directory differs from a bad root: the listing reports itself absent, while the text is
  // empty in both cases.
  none.SetDirectory(14, 0, 0);
  EXPECT_EQ(DotNet(none.Bytes()), u"");
  EXPECT_FALSE(ListOf(none.Bytes(), ListClr).result.present);
}

}  // namespace
}  // namespace orv
