#include "listings/resources/string_table_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
using test::ResourceSpec;
using Rows = std::vector<std::vector<std::string>>;

// A block of strings: each a 16-bit length and its characters; `lengths` overrides the
// length written for a string.
std::vector<uint8_t> Block(const std::vector<std::u16string>& strings,
                           const std::vector<int>& lengths = {}) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < strings.size(); ++i) {
    const uint32_t length = i < lengths.size() && lengths[i] >= 0
                                ? static_cast<uint32_t>(lengths[i])
                                : static_cast<uint32_t>(strings[i].size());
    bytes.push_back(static_cast<uint8_t>(length));
    bytes.push_back(static_cast<uint8_t>(length >> 8));
    for (char16_t c : strings[i]) {
      bytes.push_back(static_cast<uint8_t>(c));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
  }
  return bytes;
}

struct Listed {
  Rows rows;
  ListingResult result;
};

Listed List(const std::vector<ResourceSpec>& resources) {
  const PeBuilder pe = test::ResourceImage(resources);
  MemoryReader reader(pe.Bytes());
  ImageContext image(reader);
  RecordingSink sink;
  Listed listed;
  listed.result = ListStringTables(image, sink);
  listed.rows = sink.Utf8();
  return listed;
}

// Block n holds ids (n - 1) * 16 on; empty strings have no row, strings past the
// sixteenth are not the block's, and a block named by a string has no ids.
TEST(StringTableListingTest, IdsFromTheBlockAndTheIndex) {
  std::vector<std::u16string> seventeen(17, u"");
  seventeen[0] = u"零";
  seventeen[15] = u"fifteen";
  seventeen[16] = u"not in the block";
  const Listed listed = List({
      {6, 1, 0x0804, Block({u"", u"one", u"", u"three"})},
      {6, 3, 0x0409, Block(seventeen)},
      {6, 0u, 0x0409, Block({u"wraps"})},
      {6, u"NAMED", 0x0409, Block({u"no id"})},
      {16, 1, 0x0409, Block({u"not a string table"})},
  });
  const Rows want = {
      {"0409 en-US", "65520", "wraps"}, {"0804 zh-CN", "1", "one"},
      {"0804 zh-CN", "3", "three"},     {"0409 en-US", "32", "零"},
      {"0409 en-US", "47", "fifteen"},
  };
  EXPECT_EQ(listed.rows, want);
  EXPECT_EQ(listed.result.notices, 0u);
}

TEST(StringTableListingTest, AStringPastTheDataIsCutToIt) {
  const Listed listed = List({{6, 2, 0x0409, Block({u"ab", u"cdef"}, {-1, 0x7FFF})}});
  const Rows want = {{"0409 en-US", "16", "ab"}, {"0409 en-US", "17", "cdef"}};
  EXPECT_EQ(listed.rows, want);
  EXPECT_NE(listed.result.notices & kNoticeStringCut, 0u);
}

}  // namespace
}  // namespace orv
