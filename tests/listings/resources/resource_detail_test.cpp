#include "listings/resources/resource_detail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"
#include "image/file_reader.h"
#include "image/image_context.h"
#include "listings/format_notice.h"
#include "listings/resources/resource_listing.h"
#include "listings/resources/version_listing.h"
#include "tests/support/recording_list.h"
#include "tests/support/resource_builder.h"

namespace orv {
namespace {

using test::RecordingSink;
using Bytes = std::vector<uint8_t>;
using Rows = std::vector<std::vector<std::string>>;

void Put(Bytes& b, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A DIB's header for an image of `width` x `height` (its height counts the mask too),
// and a few bytes of pixels.
Bytes Dib(uint32_t width, uint32_t height, uint16_t bits) {
  Bytes b;
  Put(b, 40, 4);
  Put(b, width, 4);
  Put(b, 2 * height, 4);
  Put(b, 1, 2);
  Put(b, bits, 2);
  b.resize(b.size() + 24 + 8, 0x11);
  return b;
}

// A PNG's signature and IHDR: 256 x 256, 8 bits in RGBA.
Bytes Png() {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I',
             'H',  'D', 'R', 0,   0,    1,    0,    0,    0, 1, 0, 8,  6};
  b.resize(b.size() + 11, 0);
  return b;
}

// A group of type 1 (icons) or 2 (cursors) naming the ids, each with its width and height
// as the group holds them (0 for 256).
Bytes Group(uint16_t type, const std::vector<std::pair<uint16_t, uint8_t>>& ids) {
  Bytes b;
  Put(b, 0, 2);
  Put(b, type, 2);
  Put(b, static_cast<uint32_t>(ids.size()), 2);
  for (const auto& [id, size] : ids) {
    b.insert(b.end(), {size, size, 0, 0});
    Put(b, 1, 2);
    Put(b, 32, 2);
    Put(b, 0x100, 4);
    Put(b, id, 2);
  }
  return b;
}

Bytes Ascii(const std::string& text) {
  return {text.begin(), text.end()};
}

Bytes WithHotspot(Bytes image) {
  image.insert(image.begin(), {4, 0, 6, 0});
  return image;
}

const std::vector<test::ResourceSpec> kResources = {
    {1, 3, 0, WithHotspot(Dib(48, 48, 1))},
    {3, 5, 0, Dib(16, 16, 32)},
    {3, 6, 0, Png()},
    {6, 1, 0x0804, test::StringBlockData({u"", u"你好"})},
    {10, 300, 0x0409, {0xDE, 0xAD, 0xBE, 0xEF}},
    {12, 2, 0, Group(2, {{3, 48}})},
    {14, 1, 0x0804, Group(1, {{5, 16}, {6, 0}})},
    {16, 1, 0x0409, test::Encode(test::VersionInformation())},
    {24, 1, 0, Ascii("<a>\r\n<requestedExecutionLevel level='highestAvailable'/>\n</a>")},
    {u"名前", u"名字", 0x0411, Bytes(20, 0x41)},
};

// Every leaf of the image's tree, as the viewer keeps them, and the detail of one.
class Viewed {
 public:
  Viewed() : pe_(test::ResourceImage(kResources)), reader_(pe_.Bytes()), image_(reader_) {
    struct Collect final : ResourceVisitor {
      bool ReadsNames() const override { return false; }
      bool Entry(const ResourceEntry& e) override {
        leaves.push_back(ResourceLeaf::Of(e));
        return true;
      }
      std::vector<ResourceLeaf> leaves;
    } collect;
    WalkResources(image_, collect);
    leaves_ = collect.leaves;
    EXPECT_TRUE(FindResourceTree(image_, place_));
  }
  ImageContext& Image() { return image_; }
  const std::vector<ResourceLeaf>& Leaves() const { return leaves_; }
  ResourceTreePlace Place() const { return place_; }

  // The leaf whose type is `type`.
  const ResourceLeaf& Of(uint32_t type) const {
    for (const ResourceLeaf& leaf : leaves_)
      if (leaf.fields[0] == type) return leaf;
    ADD_FAILURE() << "no leaf of type " << type;
    return leaves_[0];
  }

 private:
  test::PeBuilder pe_;
  MemoryReader reader_;
  ImageContext image_;
  std::vector<ResourceLeaf> leaves_;
  ResourceTreePlace place_;
};

struct Shown {
  ResourceDetail detail;
  Rows rows;
  std::vector<std::string> headers;
};

Shown Show(Viewed& viewed, const ResourceLeaf& leaf) {
  ResourceNames names(viewed.Image().File(), viewed.Place());
  const LeafEntry entry(leaf, names);
  RecordingSink sink;
  Shown shown;
  shown.detail = ReadResourceDetail(viewed.Image(), entry.Entry(), sink);
  shown.rows = sink.Utf8();
  const DetailColumns columns = ResourceDetailColumns(shown.detail.kind);
  for (size_t i = 0; i < columns.count; ++i)
    shown.headers.push_back(ToUtf8(columns.specs[i].header));
  return shown;
}

// Each kind's rows in its own columns, from its typed reader; its text, or its first
// bytes; and the image it draws with the size its header gives.
TEST(ResourceDetailTest, EachKindShowsItsRowsTextAndImage) {
  Viewed viewed;
  const Shown strings = Show(viewed, viewed.Of(6));
  EXPECT_EQ(strings.detail.kind, ResourceKind::kStringBlock);
  EXPECT_EQ(strings.headers, (std::vector<std::string>{"ID", "字符串"}));
  EXPECT_EQ(strings.rows, (Rows{{"1", "你好"}}));
  EXPECT_TRUE(strings.detail.image.empty());

  const Shown data = Show(viewed, viewed.Of(10));
  EXPECT_EQ(data.detail.kind, ResourceKind::kOther);
  EXPECT_EQ(data.headers, (std::vector<std::string>{"项目", "值"}));
  EXPECT_TRUE(data.rows.empty());
  EXPECT_EQ(data.detail.text, u"DE AD BE EF ");

  const Shown group = Show(viewed, viewed.Of(14));
  EXPECT_EQ(group.headers,
            (std::vector<std::string>{"宽度", "高度", "颜色数", "位面", "位数", "字节数", "ID"}));
  EXPECT_EQ(group.rows, (Rows{{"16", "16", "0", "1", "32", "00000100", "5"},
                              {"256", "256", "0", "1", "32", "00000100", "6"}}));
  // The largest image, the PNG, with the size its IHDR says rather than the group's.
  EXPECT_EQ(group.detail.image, Png());
  EXPECT_EQ(group.detail.image_width, 256u);
  EXPECT_EQ(group.detail.image_height, 256u);

  const Shown cursors = Show(viewed, viewed.Of(12));
  EXPECT_EQ(cursors.detail.kind, ResourceKind::kCursorGroup);
  EXPECT_EQ(cursors.detail.image, WithHotspot(Dib(48, 48, 1)));
  EXPECT_EQ(cursors.detail.image_width, 48u);
  EXPECT_EQ(cursors.detail.image_height, 48u);

  const Shown icon = Show(viewed, viewed.Of(3));
  EXPECT_EQ(icon.rows, (Rows{{"宽度", "16"}, {"高度", "16"}, {"位数", "32"}, {"格式", "BMP"}}));
  EXPECT_EQ(icon.detail.image, Dib(16, 16, 32));

  const Shown manifest = Show(viewed, viewed.Of(24));
  EXPECT_EQ(manifest.headers, (std::vector<std::string>{"键", "值"}));
  EXPECT_EQ(manifest.rows, (Rows{{"encoding", "UTF-8"},
                                 {"requestedExecutionLevel", "highestAvailable"},
                                 {"uiAccess", ""}}));
  EXPECT_EQ(manifest.detail.text,
            u"<a>\r\n<requestedExecutionLevel level='highestAvailable'/>\r\n</a>\r\n");
  for (const Shown* shown : {&strings, &data, &group, &cursors, &icon, &manifest}) {
    EXPECT_EQ(shown->detail.result.notices, 0u);
    EXPECT_EQ(shown->detail.result.failed_translations, 0u);
  }
}

// The version rows are the version table's for the entry, without its resource column:
// both come from the one reader.
TEST(ResourceDetailTest, VersionRowsAreTheVersionTables) {
  Viewed viewed;
  const Shown version = Show(viewed, viewed.Of(16));
  EXPECT_EQ(version.headers, (std::vector<std::string>{"块", "键", "值"}));
  RecordingSink table;
  ListVersionInfo(viewed.Image(), table);
  Rows want;
  for (std::vector<std::string> row : table.Utf8()) {
    row.erase(row.begin());
    want.push_back(row);
  }
  EXPECT_EQ(version.rows, want);
  EXPECT_EQ(version.rows.size(), 13u);
}

// The fields are the resource table's row of the entry under its headings, and the
// tree's labels the table's keys: "0804 zh-CN", a name read as far as asked.
TEST(ResourceDetailTest, FieldsAndLabelsAreTheResourceTables) {
  Viewed viewed;
  RecordingSink table;
  ListResources(viewed.Image(), table);
  ASSERT_EQ(table.rows.size(), viewed.Leaves().size());
  ResourceNames names(viewed.Image().File(), viewed.Place());
  for (size_t i = 0; i < viewed.Leaves().size(); ++i) {
    const ResourceLeaf& leaf = viewed.Leaves()[i];
    const LeafEntry entry(leaf, names);
    RecordingSink fields;
    const ListingResult result = ListResourceFields(viewed.Image(), entry.Entry(), fields);
    EXPECT_EQ(result.rows, 8u);
    ASSERT_EQ(fields.rows.size(), 8u);
    for (size_t c = 0; c < 8; ++c) {
      EXPECT_EQ(fields.rows[c][0], kResourceColumns[c].header);
      EXPECT_EQ(fields.rows[c][1], table.rows[i][c]) << i << " " << c;
    }
    for (int level = 0; level < 3; ++level)
      EXPECT_EQ(LeafKeyText(leaf, level, names), table.rows[i][static_cast<size_t>(level)])
          << i << " " << level;
  }
  const ResourceLeaf& named = viewed.Leaves()[0];
  EXPECT_EQ(LeafKeyText(named, 0, names), u"名前");
  EXPECT_EQ(LeafKeyText(named, 1, names, 1), u"名");
  EXPECT_EQ(LeafKeyText(viewed.Of(6), 2, names), u"0804 zh-CN");
}

// Data that runs past the end of the file shows what the file holds, with the notice.
TEST(ResourceDetailTest, DataPastTheEndShowsWhatTheFileHolds) {
  test::PeBuilder pe;
  pe.AddSection(".rsrc", 0x1000, 0x2000, 0x1000, 0x400);
  pe.Resize(0x1400);
  const test::ResourceLayout layout =
      test::LayoutResources(pe, 0, 0, {{10, 1, 0, Bytes(40, 0x5A)}});
  pe.Resize(layout.data[0] + 3);
  MemoryReader reader(pe.Bytes());
  ImageContext image(reader);
  struct Collect final : ResourceVisitor {
    bool Entry(const ResourceEntry& e) override {
      leaf = ResourceLeaf::Of(e);
      return true;
    }
    ResourceLeaf leaf;
  } collect;
  WalkResources(image, collect);
  ResourceTreePlace place;
  ASSERT_TRUE(FindResourceTree(image, place));
  ResourceNames names(image.File(), place);
  const LeafEntry entry(collect.leaf, names);
  RecordingSink sink;
  const ResourceDetail detail = ReadResourceDetail(image, entry.Entry(), sink);
  EXPECT_EQ(detail.text, u"5A 5A 5A ");
  EXPECT_EQ(detail.result.notices, kNoticeResourceDataPastEnd);
}

TEST(ResourceDetailTest, HexLinesAndImageSizes) {
  Bytes bytes(17);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 17);
  EXPECT_EQ(HexLines(bytes.data(), bytes.size()),
            u"00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\r\n10 ");
  EXPECT_EQ(HexLines(bytes.data(), 0), u"");
  const struct {
    uint32_t width, height;
    int box_width, box_height;
    int want_width, want_height;
  } cases[] = {
      {256, 256, 87, 85, 85, 85},  // square, the box's shorter side
      {16, 16, 87, 85, 16, 16},    // fits: as it is
      {200, 100, 87, 85, 87, 43},  // wide: the box's width
      {100, 400, 87, 85, 21, 85},  // tall: the box's height
      {1, 100000, 87, 85, 1, 85},  // at least a pixel
      {0, 16, 87, 85, 0, 0},       // no size: nothing to scale
  };
  for (const auto& c : cases) {
    const DrawSize size = FitInBox(c.width, c.height, c.box_width, c.box_height);
    EXPECT_EQ(size.width, c.want_width) << c.width << "x" << c.height;
    EXPECT_EQ(size.height, c.want_height) << c.width << "x" << c.height;
  }
  EXPECT_EQ(ImageSizeText(256, 128), u"256 × 128");
}

}  // namespace
}  // namespace orv
