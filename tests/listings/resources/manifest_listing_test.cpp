#include "listings/resources/manifest_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"
#include "image/file_reader.h"
#include "image/image_context.h"
#include "listings/format_notice.h"
#include "tests/support/pe_builder.h"
#include "tests/support/recording_list.h"
#include "tests/support/resource_builder.h"

namespace orv {
namespace {

using test::PeBuilder;
using test::RecordingSink;
using Rows = std::vector<std::vector<std::string>>;

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

std::vector<uint8_t> Utf16(const std::u16string& text, bool big_endian) {
  std::vector<uint8_t> bytes =
      big_endian ? std::vector<uint8_t>{0xFE, 0xFF} : std::vector<uint8_t>{0xFF, 0xFE};
  for (char16_t c : text) {
    const auto high = static_cast<uint8_t>(c >> 8), low = static_cast<uint8_t>(c);
    bytes.push_back(big_endian ? high : low);
    bytes.push_back(big_endian ? low : high);
  }
  return bytes;
}

struct Listed {
  Rows rows;
  ListingResult result;
};

Listed List(const std::vector<uint8_t>& manifest, size_t section_size = 0x1000) {
  const PeBuilder pe = test::ResourceImage({{24, 1, 0x0409, manifest}, {16, 1, 0, {}}},
                                           static_cast<uint32_t>(section_size));
  MemoryReader reader(pe.Bytes());
  ImageContext image(reader);
  RecordingSink sink;
  Listed listed;
  listed.result = ListManifests(image, sink);
  listed.rows = sink.Utf8();
  return listed;
}

// Every encoding gives the same lines; CR LF and LF both end a line.
TEST(ManifestListingTest, EncodingLevelAndLines) {
  const std::u16string text =
      u"<assembly>\r\n  <requestedExecutionLevel level=\"highestAvailable\" "
      u"uiAccess=\"false\"/>\n</assembly>\n";
  const struct {
    std::vector<uint8_t> bytes;
    const char* encoding;
  } cases[] = {
      {Bytes(ToUtf8(text)), "UTF-8"},
      {Bytes("\xEF\xBB\xBF" + ToUtf8(text)), "UTF-8 BOM"},
      {Utf16(text, false), "UTF-16LE BOM"},
      {Utf16(text, true), "UTF-16BE BOM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    const Rows want = {
        {"1/0409", "encoding", c.encoding},
        {"1/0409", "requestedExecutionLevel", "highestAvailable"},
        {"1/0409", "uiAccess", "false"},
        {"1/0409", "1", "<assembly>"},
        {"1/0409", "2",
         "  <requestedExecutionLevel level=\"highestAvailable\" uiAccess=\"false\"/>"},
        {"1/0409", "3", "</assembly>"},
    };
    const Listed listed = List(c.bytes);
    EXPECT_EQ(listed.rows, want);
    EXPECT_EQ(listed.result.notices, 0u);
  }
}

// A manifest whose data entry points into a section without raw data, as a packer's
// does: the file holds none of it, and what lies at offset 0 (the DOS header) is no text.
TEST(ManifestListingTest, DataThatNoRawDataHoldsIsNotRead) {
  PeBuilder pe;
  pe.AddSection(".rsrc", 0x1000, 0x2000, 0x1000, 0x400);
  pe.AddSection(".packed", 0x1000, 0x5000, 0, 0);
  pe.Resize(0x1400);
  const test::ResourceLayout layout =
      test::LayoutResources(pe, 0, 0, {{24, 1, 0x0409, Bytes("<assembly/>")}});
  pe.PutU32(layout.data_entries[0], 0x5000);
  MemoryReader reader(pe.Bytes());
  ImageContext image(reader);
  RecordingSink sink;
  const ListingResult result = ListManifests(image, sink);
  EXPECT_EQ(sink.Utf8(), (Rows{{"1/0409", "encoding", "UTF-8"},
                               {"1/0409", "requestedExecutionLevel", ""},
                               {"1/0409", "uiAccess", ""}}));
  EXPECT_EQ(result.failed_translations, 1u);
}

TEST(ManifestListingTest, TheLevelIsThatOfTheElementsOwnAttribute) {
  const struct {
    std::u16string text;
    std::u16string level;
  } cases[] = {
      {u"<requestedExecutionLevel level='asInvoker'/>", u"asInvoker"},
      {u"<requestedExecutionLevel\n  level = \"requireAdministrator\" />", u"requireAdministrator"},
      // Another attribute whose name ends in "level", and the element's after it.
      {u"<requestedExecutionLevel xlevel=\"no\" level=\"asInvoker\"/>", u"asInvoker"},
      // Not inside the element: none.
      {u"<requestedExecutionLevel/><other level=\"asInvoker\"/>", u""},
      {u"<assembly level=\"asInvoker\"/>", u""},
      {u"<requestedExecutionLevel level=\"unterminated", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    EXPECT_EQ(ExecutionLevelAttribute(c.text, u"level"), c.level);
  }
}

// A manifest past the bound is read up to it, with its notice.
TEST(ManifestListingTest, LongManifestsAreCut) {
  std::vector<uint8_t> manifest(kMaxManifestSize + 10, 'x');
  manifest[5] = '\n';
  const Listed listed = List(manifest, kMaxManifestSize + 0x1000);
  EXPECT_NE(listed.result.notices & kNoticeManifestCut, 0u);
  ASSERT_EQ(listed.rows.size(), 5u);
  EXPECT_EQ(listed.rows[4][2].size(), kMaxManifestSize - 6);
}

}  // namespace
}  // namespace orv
