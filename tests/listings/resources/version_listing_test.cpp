#include "listings/resources/version_listing.h"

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
using Rows = std::vector<std::vector<std::string>>;

// One block of the information: its key, its value (characters for text, bytes else) and
// its children. `value_length` overrides the wValueLength written, `length` the wLength.
struct Block {
  std::u16string key;
  bool text = true;
  std::vector<uint8_t> value;
  std::vector<Block> children;
  int value_length = -1;
  int length = -1;
};

void Pad(std::vector<uint8_t>& bytes) {
  while (bytes.size() % 4 != 0) bytes.push_back(0);
}

void PutU16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> Encode(const Block& block) {
  std::vector<uint8_t> bytes(6, 0);
  for (char16_t c : block.key + u'\0') {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  Pad(bytes);
  bytes.insert(bytes.end(), block.value.begin(), block.value.end());
  for (const Block& child : block.children) {
    Pad(bytes);
    const std::vector<uint8_t> encoded = Encode(child);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  }
  const size_t value_length = block.text ? block.value.size() / 2 : block.value.size();
  PutU16(bytes, 0,
         block.length >= 0 ? static_cast<uint32_t>(block.length)
                           : static_cast<uint32_t>(bytes.size()));
  PutU16(bytes, 2,
         block.value_length >= 0 ? static_cast<uint32_t>(block.value_length)
                                 : static_cast<uint32_t>(value_length));
  PutU16(bytes, 4, block.text ? 1 : 0);
  return bytes;
}

std::vector<uint8_t> Text(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (char16_t c : text + u'\0') {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

std::vector<uint8_t> Dwords(const std::vector<uint32_t>& values) {
  std::vector<uint8_t> bytes;
  for (uint32_t v : values) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return bytes;
}

Block String(const std::u16string& key, const std::u16string& value) {
  return {key, true, Text(value), {}};
}

// A driver's fixed information, then VarFileInfo before StringFileInfo, with two tables.
Block Information() {
  Block root{u"VS_VERSION_INFO",
             false,
             Dwords({0xFEEF04BD, 0x00010000, 0x00020001, 0x00040003, 0x00060005, 0x00080007, 0x3F,
                     0x22, 0x00040004, 3, 7, 0x01D9, 0x12345678}),
             {}};
  root.children.push_back(
      {u"VarFileInfo",
       true,
       {},
       {{u"Translation", false, {0x04, 0x08, 0xB0, 0x04, 0x09, 0x04, 0xE4, 0x04}, {}}}});
  root.children.push_back(
      {u"StringFileInfo",
       true,
       {},
       {{u"080404B0", true, {}, {String(u"CompanyName", u"公司"), String(u"Comments", u"")}},
        {u"040904E4", true, {}, {String(u"ProductName", u"Thing")}}}});
  return root;
}

struct Listed {
  Rows rows;
  ListingResult result;
};

Listed List(const Block& information) {
  const PeBuilder pe = test::ResourceImage({{16, 1, 0x0409, Encode(information)}});
  MemoryReader reader(pe.Bytes());
  ImageContext image(reader);
  RecordingSink sink;
  Listed listed;
  listed.result = ListVersionInfo(image, sink);
  listed.rows = sink.Utf8();
  return listed;
}

std::vector<std::string> Row(const std::string& block, const std::string& key,
                             const std::string& value) {
  return {"1/0409", block, key, value};
}

TEST(VersionListingTest, FixedInformationThenBlocksInTheirOrder) {
  const Listed listed = List(Information());
  const std::string fixed = "VS_FIXEDFILEINFO";
  const Rows want = {
      Row(fixed, "FileVersion", "2.1.4.3"),
      Row(fixed, "ProductVersion", "6.5.8.7"),
      Row(fixed, "FileFlagsMask", "0000003F"),
      Row(fixed, "FileFlags", "00000022 VS_FF_PRERELEASE | VS_FF_SPECIALBUILD"),
      Row(fixed, "FileOS", "00040004 VOS_NT_WINDOWS32"),
      Row(fixed, "FileType", "00000003 VFT_DRV"),
      Row(fixed, "FileSubtype", "00000007 VFT2_DRV_SYSTEM"),
      Row(fixed, "FileDate", "000001D912345678"),
      Row("VarFileInfo", "Translation", "0804 zh-CN 04B0"),
      Row("VarFileInfo", "Translation", "0409 en-US 04E4"),
      Row("StringFileInfo 080404B0", "CompanyName", "公司"),
      Row("StringFileInfo 080404B0", "Comments", ""),
      Row("StringFileInfo 040904E4", "ProductName", "Thing"),
  };
  EXPECT_EQ(listed.rows, want);
  EXPECT_EQ(listed.result.notices, 0u);
}

// A block of wLength 0 ends its parent's walk, one past its parent is cut to it, a value
// past its block is cut to the block, each with its notice; the blocks around it stay.
TEST(VersionListingTest, DamagedBlocksEndTheirWalkWithANotice) {
  struct Case {
    const char* what;
    void (*damage)(Block&);
    uint32_t notice;
    size_t rows;
  };
  const Case cases[] = {
      {"a string of wLength 0", [](Block& b) { b.children[1].children[0].children[0].length = 0; },
       kNoticeVersionBlockCut, 11},
      // Cut to StringFileInfo, it takes the next table for one of its strings.
      {"a string table past its parent",
       [](Block& b) { b.children[1].children[0].length = 0xF000; }, kNoticeVersionBlockCut, 13},
      {"a value longer than its block",
       [](Block& b) { b.children[1].children[1].children[0].value_length = 0x7000; },
       kNoticeVersionValueCut, 13},
      {"a root of wLength 0", [](Block& b) { b.length = 0; }, kNoticeVersionBlockCut, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block information = Information();
    c.damage(information);
    const Listed listed = List(information);
    EXPECT_NE(listed.result.notices & c.notice, 0u);
    EXPECT_EQ(listed.rows.size(), c.rows);
  }
}

}  // namespace
}  // namespace orv
