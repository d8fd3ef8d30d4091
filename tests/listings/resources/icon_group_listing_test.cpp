#include "listings/resources/icon_group_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "listings/format_notice.h"
#include "tests/listings/listed.h"
#include "tests/support/counting_reader.h"
#include "tests/support/recording_list.h"
#include "tests/support/resource_builder.h"

namespace orv {
namespace {

using test::Rows;
using Bytes = std::vector<uint8_t>;

void Put(Bytes& b, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A group's header of `count` entries, then the entries given: 12 bytes and an id each.
Bytes Group(uint16_t type, uint16_t count, const std::vector<std::pair<Bytes, uint16_t>>& members) {
  Bytes b;
  Put(b, 0, 2);
  Put(b, type, 2);
  Put(b, count, 2);
  for (const auto& [raw, id] : members) {
    b.insert(b.end(), raw.begin(), raw.end());
    Put(b, id, 2);
  }
  return b;
}

Bytes Raw(std::initializer_list<uint8_t> head, uint16_t planes, uint16_t bits, uint32_t bytes) {
  Bytes b(head);
  Put(b, planes, 2);
  Put(b, bits, 2);
  Put(b, bytes, 4);
  return b;
}

// An icon's 0 reads 256; a cursor's width and height are its 16-bit values; entries
// counted past the data are left out, with the notice.
TEST(IconGroupListingTest, MembersOfIconAndCursorGroups) {
  const test::PeBuilder pe = test::ResourceImage({
      {12, 2, 0, Group(2, 1, {{Raw({32, 0, 64, 0}, 1, 1, 0x134), 3}})},
      {14, 1, 0x0804,
       Group(1, 3,
             {{Raw({0, 0, 0, 0}, 1, 32, 0x10828), 1}, {Raw({16, 16, 16, 0}, 1, 4, 0x128), 2}})},
  });
  const test::Listed listed = test::ListOf(pe.Bytes(), ListIconGroups);
  EXPECT_EQ(listed.rows,
            (Rows{{"GROUP_CURSOR", "2/0000", "32", "64", "0", "1", "1", "00000134", "3"},
                  {"GROUP_ICON", "1/0804", "256", "256", "0", "1", "32", "00010828", "1"},
                  {"GROUP_ICON", "1/0804", "16", "16", "16", "1", "4", "00000128", "2"}}));
  EXPECT_EQ(listed.result.notices, kNoticeGroupCut);
}

// 16,384 entries over one group of the most a group holds: its bytes are read once, not
// 15 GB of them, once for each.
TEST(IconGroupListingTest, AGroupThatEntriesShareIsReadOnce) {
  test::SharedTreeSpec spec;
  spec.type = 14;
  spec.types = 4;
  spec.names = 4096;
  spec.data = Group(1, 0, {});
  spec.data_size = 6 + 14 * 0xFFFF;
  const test::PeBuilder pe = test::SharedResourceImage(spec);
  MemoryReader memory(pe.Bytes());
  test::CountingReader counted(memory);
  ImageContext image(counted);
  test::RecordingSink sink;
  const ListingResult result = ListIconGroups(image, sink);
  EXPECT_EQ(result.rows, 0u);
  EXPECT_EQ(result.notices, 0u);
  // The headers, each entry's 8 bytes and the 16 of its data entry, the directories, and
  // the group once.
  const uint64_t walk = 0x400 + 24 * uint64_t{spec.types} * spec.names + 32 * (spec.types + 1);
  EXPECT_LE(counted.Bytes(), walk + spec.data_size);
}

}  // namespace
}  // namespace orv
