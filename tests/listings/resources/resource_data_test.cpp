#include "listings/resources/resource_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "image/pe_format.h"
#include "listings/format_notice.h"
#include "tests/support/pe_builder.h"
#include "tests/support/resource_builder.h"

namespace orv {
namespace {

using test::PeBuilder;
using test::ResourceSpec;
using Bytes = std::vector<uint8_t>;

class Collect final : public ByteSink {
 public:
  bool Write(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  Bytes bytes;
};

struct Saved {
  Bytes bytes;
  SaveOutcome outcome;
};

Saved Save(const std::vector<ResourceSpec>& resources, const char* choice) {
  const PeBuilder pe = test::ResourceImage(resources);
  MemoryReader reader(pe.Bytes());
  ImageContext image(reader);
  Collect sink;
  Saved saved;
  saved.outcome = SaveResource(image, *ParseResourceChoice(choice), sink);
  saved.bytes = sink.bytes;
  return saved;
}

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A group of type 1 (icons) or 2 (cursors): each member's 12 bytes, then its id.
Bytes Group(uint16_t type, const std::vector<std::pair<Bytes, uint16_t>>& members) {
  Bytes b;
  Put16(b, 0);
  Put16(b, type);
  Put16(b, static_cast<uint32_t>(members.size()));
  for (const auto& [raw, id] : members) {
    b.insert(b.end(), raw.begin(), raw.end());
    Put16(b, id);
  }
  return b;
}

Bytes Entry12(uint8_t w, uint8_t h, uint8_t colors, uint16_t planes, uint16_t bits, uint32_t size) {
  Bytes b = {w, h, colors, 0};
  Put16(b, planes);
  Put16(b, bits);
  Put32(b, size);
  return b;
}

TEST(ResourceDataTest, ChoicesSplitAtTheFirstAndTheLastSlash) {
  const auto choice = ParseResourceChoice("GROUP_ICON/a/b/0409");
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->type, u"GROUP_ICON");
  EXPECT_EQ(choice->name, u"a/b");
  EXPECT_EQ(choice->language, u"0409");
  for (const char* bad : {"", "ICON", "ICON/1", "/1/0409", "ICON//0409", "ICON/1/"})
    EXPECT_FALSE(ParseResourceChoice(bad)) << bad;
}

// Plain data as it is, chosen by type name or number and the language in either case;
// nothing for a choice that no entry has.
TEST(ResourceDataTest, PlainDataAndChoices) {
  const std::vector<ResourceSpec> resources = {{10, 5, 0x040C, {1, 2, 3}}, {u"MINE", u"x", 0, {9}}};
  for (const char* choice : {"RCDATA/5/040C", "rcdata/5/040c", "10/5/040C"}) {
    const Saved saved = Save(resources, choice);
    EXPECT_EQ(saved.outcome.result, SaveOutcome::kSaved) << choice;
    EXPECT_EQ(saved.bytes, (Bytes{1, 2, 3})) << choice;
  }
  EXPECT_EQ(Save(resources, "MINE/x/0000").bytes, Bytes{9});
  EXPECT_EQ(Save(resources, "RCDATA/5/0409").outcome.result, SaveOutcome::kNotFound);
  EXPECT_EQ(Save(resources, "mine/x/0000").outcome.result, SaveOutcome::kNotFound);
}

// Data that no section's raw data holds (a packer's section, filled at run time) is not in
// the file: zeros, as past its end, not the bytes at offset 0.
TEST(ResourceDataTest, DataThatNoRawDataHoldsIsSavedAsZeros) {
  PeBuilder pe;
  pe.AddSection(".rsrc", 0x1000, 0x2000, 0x1000, 0x400);
  pe.AddSection(".packed", 0x1000, 0x5000, 0, 0);
  pe.Resize(0x1400);
  const test::ResourceLayout layout = test::LayoutResources(pe, 0, 0, {{10, 5, 0, {1, 2, 3}}});
  pe.PutU32(layout.data_entries[0], 0x5000);
  MemoryReader reader(pe.Bytes());
  ImageContext image(reader);
  Collect sink;
  const SaveOutcome outcome = SaveResource(image, *ParseResourceChoice("RCDATA/5/0000"), sink);
  EXPECT_EQ(outcome.result, SaveOutcome::kSaved);
  EXPECT_EQ(sink.bytes, (Bytes{0, 0, 0}));
  EXPECT_EQ(outcome.failed_translations, 1u);
  EXPECT_EQ(outcome.notices, kNoticeResourceZeroFilled);
}

// An .ico: the header, each entry's first 8 bytes from the group with the image's size and
// offset, then the images; the group's language first, a missing image left out.
TEST(ResourceDataTest, AnIconGroupIsAnIcoFile) {
  const Saved saved = Save({{14, 1, 0x0804,
                             Group(1, {{Entry12(16, 16, 16, 1, 4, 3), 7},
                                       {Entry12(0, 0, 0, 1, 32, 99), 9},
                                       {Entry12(32, 32, 0, 1, 8, 2), 8}})},
                            {3, 7, 0x0409, {0xEE, 0xEE, 0xEE}},
                            {3, 7, 0x0804, {0xA1, 0xA2, 0xA3}},
                            {3, 8, 0x0409, {0xB1, 0xB2}}},
                           "GROUP_ICON/1/0804");
  ASSERT_EQ(saved.outcome.result, SaveOutcome::kSaved);
  EXPECT_NE(saved.outcome.notices & kNoticeGroupMemberMissing, 0u);
  Bytes want = {0, 0, 1, 0, 2, 0};
  Bytes first = Entry12(16, 16, 16, 1, 4, 3);
  first.resize(8);
  want.insert(want.end(), first.begin(), first.end());
  Put32(want, 3);
  Put32(want, 6 + 32);
  Bytes second = Entry12(32, 32, 0, 1, 8, 2);
  second.resize(8);
  want.insert(want.end(), second.begin(), second.end());
  Put32(want, 2);
  Put32(want, 6 + 32 + 3);
  for (uint8_t b : {0xA1, 0xA2, 0xA3, 0xB1, 0xB2}) want.push_back(b);
  EXPECT_EQ(saved.bytes, want);
}

// A .cur: width, half the group's height, the hotspot from the image, whose remaining
// bytes follow.
TEST(ResourceDataTest, ACursorGroupIsACurFile) {
  Bytes raw;
  Put16(raw, 32);
  Put16(raw, 64);
  Put16(raw, 1);
  Put16(raw, 1);
  Put32(raw, 7);
  const Saved saved =
      Save({{12, 2, 0, Group(2, {{raw, 3}})}, {1, 3, 0, {5, 0, 6, 0, 0xC1, 0xC2, 0xC3}}},
           "GROUP_CURSOR/2/0000");
  ASSERT_EQ(saved.outcome.result, SaveOutcome::kSaved);
  Bytes want = {0, 0, 2, 0, 1, 0, 32, 32, 0, 0, 5, 0, 6, 0};
  Put32(want, 3);
  Put32(want, 22);
  for (uint8_t b : {0xC1, 0xC2, 0xC3}) want.push_back(b);
  EXPECT_EQ(saved.bytes, want);
}

// A file of `size` bytes that begins with `bytes`, zeros after them: a sparse file.
class SparseReader final : public FileReader {
 public:
  SparseReader(const Bytes& bytes, uint64_t size) : bytes_(bytes), size_(size) {}
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t size) override {
    if (offset >= size_) return 0;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
    for (size_t i = 0; i < count; ++i)
      out[i] = offset + i < bytes_.size() ? bytes_[static_cast<size_t>(offset + i)] : 0;
    return count;
  }
  uint64_t Size() override { return size_; }

 private:
  const Bytes& bytes_;
  uint64_t size_;
};

// Takes the first write, the .ico's header, and refuses the rest.
class HeaderOnly final : public ByteSink {
 public:
  bool Write(const uint8_t* data, size_t size) override {
    if (!header.empty()) return false;
    header.assign(data, data + size);
    return true;
  }
  Bytes header;
};

// An .ico is laid out in 64 bits before it is written: images that the file does not
// hold, or offsets past 4 GiB, refuse it with nothing written; a file of 4 GiB is made.
TEST(ResourceDataTest, IcoFilesThatCannotBeMadeAreRefused) {
  constexpr uint32_t kHalf = 0x80000000u;
  const struct {
    uint64_t file_size;
    uint32_t image_size;
    size_t members;
    SaveOutcome::Result result;
    const char16_t* reason;
  } cases[] = {
      {0x2000, kHalf, 3, SaveOutcome::kRefused, u"图像 ICON/1/0409 的数据超出文件末尾，未保存"},
      {0x1000, 0x1000, 1, SaveOutcome::kRefused, u"图像 ICON/1/0409 的数据超出文件末尾，未保存"},
      {0x1000 + uint64_t{kHalf}, kHalf, 3, SaveOutcome::kRefused, u"图标文件将超过 4 GiB，未保存"},
      {0x1000 + uint64_t{kHalf}, kHalf, 2, SaveOutcome::kRefused, u"图标文件将超过 4 GiB，未保存"},
      // 6 + 2 * 16 bytes of header and two images: 4 GiB exactly.
      {0x1000 + uint64_t{kHalf}, kHalf - 19, 2, SaveOutcome::kWriteFailed, u""},
  };
  for (const auto& c : cases) {
    Bytes raw(12, 0);
    raw[4] = 1;
    raw[6] = 32;
    const Bytes group = Group(1, std::vector<std::pair<Bytes, uint16_t>>(c.members, {raw, 1}));
    PeBuilder pe;
    pe.AddSection(".rsrc", 0xF0000000u, 0x2000, 0xF0000000u, 0x400);
    pe.Resize(0x1000);
    const test::ResourceLayout layout =
        test::LayoutResources(pe, 0, 0, {{3, 1, 0x0409, {0x28, 0}}, {14, 1, 0x0409, group}});
    pe.PutU32(layout.data_entries[0] + 4, c.image_size);
    SparseReader reader(pe.Bytes(), c.file_size);
    ImageContext image(reader);
    HeaderOnly sink;
    const SaveOutcome outcome = SaveResource(image, {u"GROUP_ICON", u"1", u"0409"}, sink);
    EXPECT_EQ(outcome.result, c.result) << c.file_size << " " << c.image_size;
    EXPECT_EQ(outcome.reason, c.reason);
    if (c.result == SaveOutcome::kRefused) {
      EXPECT_TRUE(sink.header.empty());
      continue;
    }
    ASSERT_EQ(sink.header.size(), 6u + 32u);
    // The second image starts where the first ends, past 2 GiB.
    EXPECT_EQ(LoadU32(&sink.header[6 + 16 + 12]), 38u + c.image_size);
  }
}

}  // namespace
}  // namespace orv
