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

using test::Block;
using test::Dwords;
using test::Encode;
using test::String;
using test::VersionInformation;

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
  const Listed listed = List(VersionInformation());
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
    Block information = VersionInformation();
    c.damage(information);
    const Listed listed = List(information);
    EXPECT_NE(listed.result.notices & c.notice, 0u);
    EXPECT_EQ(listed.rows.size(), c.rows);
  }
}

}  // namespace
}  // namespace orv
