#include "listings/resources/string_table_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "listings/format_notice.h"
#include "tests/support/counting_reader.h"
#include "tests/support/pe_builder.h"
#include "tests/support/recording_list.h"
#include "tests/support/resource_builder.h"

namespace orv {
namespace {

using test::PeBuilder;
using test::RecordingSink;
using test::ResourceSpec;
using Rows = std::vector<std::vector<std::string>>;

std::vector<uint8_t> Block(const std::vector<std::u16string>& strings,
                           const std::vector<int>& lengths = {}) {
  return test::StringBlockData(strings, lengths);
}

struct Listed {
  Rows rows;
  ListingResult result;
};

Listed List(const PeBuilder& pe) {
  MemoryReader reader(pe.Bytes());
  ImageContext image(reader);
  RecordingSink sink;
  Listed listed;
  listed.result = ListStringTables(image, sink);
  listed.rows = sink.Utf8();
  return listed;
}

Listed List(const std::vector<ResourceSpec>& resources) {
  return List(test::ResourceImage(resources));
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

// Entries that share one block read it once; each gives the ids of its own number.
TEST(StringTableListingTest, ABlockThatEntriesShareIsReadOnce) {
  test::SharedTreeSpec spec;
  spec.type = 6;
  spec.types = 4;
  spec.names = 4096;
  spec.data_size = 16 * (2 + 2 * 0xFFFF);
  test::PeBuilder pe = test::SharedResourceImage(spec);
  MemoryReader memory(pe.Bytes());
  test::CountingReader counted(memory);
  ImageContext image(counted);
  RecordingSink none;
  EXPECT_EQ(ListStringTables(image, none).rows, 0u);
  // The headers, each entry's 8 bytes and the 16 of its data entry, and the block once.
  EXPECT_LE(counted.Bytes(), 0x400 + 24 * uint64_t{4} * 4096 + 32 * 5 + spec.data_size);

  spec.types = 1;
  spec.names = 2;
  spec.data = Block({u"", u"one"});
  spec.data_size = 0;
  const Listed listed = List(test::SharedResourceImage(spec));
  EXPECT_EQ(listed.rows, (Rows{{"", "1", "one"}, {"", "17", "one"}}));
}

// Entries whose data are ranges of a few bytes apart, each of the most a block holds, read
// afresh until the listing's budget (twice the file and 4 MiB, and eight times what it
// listed) is spent; then it ends, with its notice.
TEST(StringTableListingTest, ReadsPastTheBudgetEndTheListing) {
  std::vector<ResourceSpec> blocks;
  for (uint32_t n = 1; n <= 64; ++n) blocks.push_back({6, n, 0x0409, Block({u"x"})});
  PeBuilder pe;
  pe.AddSection(".rsrc", 0x1000, 0x2000, 0x1000, 0x400);
  pe.Resize(0x1400);
  const test::ResourceLayout layout = test::LayoutResources(pe, 0, 0, blocks);
  constexpr uint32_t kBlockSize = 16 * (2 + 2 * 0xFFFF);
  const uint32_t raw = 0x1000 + kBlockSize;
  pe.AddSection(".big", raw, 0x10000, raw, 0x1400);
  pe.Resize(0x1400 + size_t{raw});
  // The first block holds "x"; the others lie 2 bytes apart in the zeros after it.
  pe.PutU16(0x1400, 1);
  pe.PutU16(0x1402, 'x');
  for (uint32_t n = 0; n < 64; ++n) {
    pe.PutU32(layout.data_entries[n], n == 0 ? 0x10000 : 0x10100 + 2 * n);
    pe.PutU32(layout.data_entries[n] + 4, kBlockSize);
  }
  MemoryReader memory(pe.Bytes());
  test::CountingReader counted(memory);
  ImageContext image(counted);
  RecordingSink sink;
  const ListingResult result = ListStringTables(image, sink);
  EXPECT_EQ(result.notices, kNoticeResourceReadsCut);
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(sink.Utf8(), (Rows{{"0409 en-US", "0", "x"}}));
  EXPECT_LE(counted.Bytes(), 2 * pe.Bytes().size() + (4 << 20) + 8 * 16 + 0x10000);
}

}  // namespace
}  // namespace orv
