#include "listings/resources/resource_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/file_reader.h"
#include "image/image_context.h"
#include "image/text.h"
#include "listings/format_notice.h"
#include "tests/listings/listed.h"
#include "tests/support/counting_reader.h"
#include "tests/support/pe_builder.h"
#include "tests/support/resource_builder.h"

namespace orv {
namespace {

using test::Listed;
using test::PeBuilder;
using test::ResourceLayout;
using test::ResourceSpec;
using test::Rows;

constexpr uint32_t kRsrcRva = 0x2000;
constexpr uint32_t kRsrcOffset = 0x400;
constexpr uint32_t kHigh = 0x80000000u;

test::Listed List(const std::vector<uint8_t>& bytes, int64_t limit = -1) {
  return test::ListOf(bytes, ListResources, limit);
}

// .text, then .rsrc at 0x2000 (file 0x400, 0x1000 bytes) holding the tree.
struct Image {
  explicit Image(const std::vector<ResourceSpec>& resources) {
    pe.AddSection(".text", 0x200, 0x1000, 0, 0);
    pe.AddSection(".rsrc", 0x1000, kRsrcRva, 0x1000, kRsrcOffset);
    pe.Resize(kRsrcOffset + 0x1000);
    layout = test::LayoutResources(pe, 1, 0, resources);
  }
  // The file offset of entry `index` of the directory `directory` (in the layout's order).
  uint32_t Entry(size_t directory, uint32_t index) const {
    return layout.directories[directory] + 16 + 8 * index;
  }
  uint32_t U32(uint32_t offset) const {
    const std::vector<uint8_t>& b = pe.Bytes();
    return static_cast<uint32_t>(b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16 |
                                 b[offset + 3] << 24);
  }
  PeBuilder pe;
  ResourceLayout layout;
};

const std::vector<ResourceSpec> kResources = {
    {16, 1, 0x0804, std::vector<uint8_t>(0x30, 0xAA), 936},
    {16, 1, 0x0409, std::vector<uint8_t>(0x10, 0xBB)},
    {3, 7, 0x0000, std::vector<uint8_t>(0x28, 0xCC)},
    {u"WINE_REGISTRY", u"名字", 0x1234, {1, 2, 3}},
    {240, 2, 0x007F, {4}},
};

std::string H8(uint32_t value) {
  return ToUtf8(Hex8(value));
}

// Named types first, then ids ascending, each data entry with its bytes' place.
TEST(ResourceListingTest, RowsInFileOrderWithNamesLanguagesAndPlaces) {
  const Image image(kResources);
  const Listed listed = List(image.pe.Bytes());
  auto row = [&](size_t spec, std::string type, std::string name, std::string language) {
    const uint32_t offset = image.layout.data[spec];
    return std::vector<std::string>{type,
                                    name,
                                    language,
                                    H8(offset - kRsrcOffset + kRsrcRva),
                                    H8(offset),
                                    H8(static_cast<uint32_t>(kResources[spec].data.size())),
                                    std::to_string(kResources[spec].code_page),
                                    ".rsrc"};
  };
  const Rows want = {
      row(3, "WINE_REGISTRY", "名字", "1234"), row(2, "ICON", "7", "0000 neutral"),
      row(1, "VERSION", "1", "0409 en-US"),    row(0, "VERSION", "1", "0804 zh-CN"),
      row(4, "240", "2", "007F invariant"),
  };
  EXPECT_EQ(listed.rows, want);
  EXPECT_EQ(listed.result.notices, 0u);
  EXPECT_EQ(listed.result.failed_translations, 0u);
}

TEST(ResourceListingTest, AbsentDirectoryAndUntranslatableTree) {
  PeBuilder none;
  EXPECT_FALSE(List(none.Bytes()).result.present);

  Image image(kResources);
  image.pe.SetDirectory(2, 0x9000, 0x100);  // in no section
  const Listed listed = List(image.pe.Bytes());
  EXPECT_TRUE(listed.result.present);
  EXPECT_TRUE(listed.rows.empty());
  EXPECT_EQ(listed.result.failed_translations, 1u);
}

// Every damaged shape gives the rows that it can, its notice, and ends: a loop or a shared
// directory is walked once, however many entries point to it.
TEST(ResourceListingTest, DamagedTreesGiveTheirRowsAndANotice) {
  struct Case {
    const char* what;
    void (*damage)(Image&);
    uint32_t notice;
    size_t rows;
  };
  const Case cases[] = {
      {"the root's entry points to the root itself",
       [](Image& i) { i.pe.PutU32(i.Entry(0, 0) + 4, kHigh | 0); }, kNoticeResourceLoop, 4},
      {"a type directory's entry points back to its own directory",
       [](Image& i) {
         // Directory 3 is VERSION's; its entry 0 is name 1.
         i.pe.PutU32(i.Entry(3, 0) + 4, kHigh | (i.layout.directories[3] - kRsrcOffset));
       },
       kNoticeResourceLoop, 3},
      {"two types share one name directory",
       [](Image& i) { i.pe.PutU32(i.Entry(0, 1) + 4, i.U32(i.Entry(0, 2) + 4)); },
       kNoticeResourceLoop, 4},
      {"a language entry points to a fourth level",
       [](Image& i) { i.pe.PutU32(i.Entry(5, 0) + 4, kHigh | 0); }, kNoticeResourceDepth, 4},
      {"the root counts 65,535 entries more than the tree holds",
       [](Image& i) { i.pe.PutU16(i.layout.directories[0] + 12, 0xFFFF); },
       kNoticeResourceEntriesCut, 0},
      {"a name of 65,535 characters",
       [](Image& i) { i.pe.PutU16(kRsrcOffset + (i.U32(i.Entry(0, 0)) & ~kHigh), 0xFFFF); },
       kNoticeResourceNameCut, 5},
      {"a data entry past the end of the file",
       [](Image& i) { i.pe.PutU32(i.Entry(6, 0) + 4, 0x7FFFFFF0); }, kNoticeResourceDataPastEnd, 5},
      {"data bytes past the end of the file",
       [](Image& i) { i.pe.PutU32(i.layout.data_entries[2] + 4, 0x40000000); },
       kNoticeResourceDataPastEnd, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image(kResources);
    c.damage(image);
    const Listed listed = List(image.pe.Bytes());
    EXPECT_NE(listed.result.notices & c.notice, 0u);
    // The entries cut from the root are read from other bytes of the tree: some rows.
    if (c.notice == kNoticeResourceEntriesCut)
      EXPECT_LE(listed.rows.size(), image.layout.size / 8);
    else
      EXPECT_EQ(listed.rows.size(), c.rows);
    // A name is cut where the tree ends, not read on as zeros.
    if (c.notice == kNoticeResourceNameCut) {
      for (const auto& row : listed.rows) EXPECT_LE(row[0].size(), 3 * image.layout.size);
    }
  }
}

TEST(ResourceListingTest, TheSinkEndsTheWalk) {
  const Image image(kResources);
  const Listed listed = List(image.pe.Bytes(), 2);
  EXPECT_TRUE(listed.result.stopped);
  EXPECT_EQ(listed.rows.size(), 2u);
}

// Entries of one directory that name one name read it once, however long it is; each row
// still shows it whole.
TEST(ResourceListingTest, ANameThatEntriesShareIsReadOnce) {
  test::SharedTreeSpec spec;
  spec.names = 4096;
  spec.shared_name_length = 4096;
  spec.data = {1, 2, 3, 4};
  const PeBuilder pe = test::SharedResourceImage(spec);
  MemoryReader memory(pe.Bytes());
  test::CountingReader counted(memory);
  ImageContext image(counted);
  class Lengths final : public RowSink {
   public:
    bool Row(const CellView* cells, size_t) override {
      ++rows;
      whole = whole && cells[1].size() == 4096 && cells[1][4095] == u'名';
      return true;
    }
    uint64_t rows = 0;
    bool whole = true;
  } sink;
  const ListingResult result = ListResources(image, sink);
  EXPECT_EQ(result.rows, 4096u);
  EXPECT_EQ(sink.rows, 4096u);
  EXPECT_TRUE(sink.whole);
  // The headers, each entry's 8 bytes and the 16 of its data entry, and the name once.
  EXPECT_LE(counted.Bytes(), 0x400 + 24 * 4096 + 64 + 2 + 2 * 4096);
}

TEST(ResourceListingTest, EveryNoticeHasItsText) {
  for (uint32_t bit = 0; bit < kFormatNoticeCount; ++bit)
    EXPECT_NE(FormatNoticeText(1u << bit), nullptr);
  EXPECT_EQ(FormatNoticeTexts(kNoticeResourceLoop | kNoticeResourceDepth).size(), 2u);
}

}  // namespace
}  // namespace orv
