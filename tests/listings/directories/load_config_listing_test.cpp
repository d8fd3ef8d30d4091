#include "listings/directories/load_config_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listings/header_listing.h"
#include "tests/listings/listed.h"
#include "tests/support/loader_images.h"

namespace orv {
namespace {

using test::ListOf;
using test::PeBuilder;
using test::Rows;

std::vector<std::string> RowNamed(const Rows& rows, const std::string& name) {
  for (const std::vector<std::string>& row : rows) {
    if (row[0] == name) return row;
  }
  return {};
}

void SetSize(PeBuilder& b, uint32_t size) {
  b.PutU32(test::kLoadConfigOffset, size);
}

// Every field of the newest layout at either layout, with the meanings.
TEST(LoadConfigListingTest, NewestLayoutAtBothLayouts) {
  EXPECT_EQ(NewestLoadConfigSize(ImageFormat::kPe32), 0xC0u);
  EXPECT_EQ(NewestLoadConfigSize(ImageFormat::kPe32Plus), 0x140u);
  const Rows pe32 = ListOf(test::LoaderImage(false).Bytes(), ListLoadConfig).rows;
  EXPECT_EQ(pe32.size(), 52u);
  EXPECT_EQ(pe32.back()[0], "GuardMemcpyFunctionPointer");
  EXPECT_EQ(pe32[12][0], "ProcessHeapFlags");  // before ProcessAffinityMask in PE32
  EXPECT_EQ(
      RowNamed(pe32, "SecurityCookie"),
      (std::vector<std::string>{"SecurityCookie", "00401180", "RVA 00001180 .text，值 BB40E64E"}));
  EXPECT_EQ(RowNamed(pe32, "SEHandlerCount"),
            (std::vector<std::string>{"SEHandlerCount", "00000002", "2"}));
  EXPECT_EQ(RowNamed(pe32, "GuardFlags")[2],
            "CF_INSTRUMENTED | CF_FUNCTION_TABLE_PRESENT | 元数据 1 字节");
  const Rows plus = ListOf(test::LoaderImage(true).Bytes(), ListLoadConfig).rows;
  EXPECT_EQ(plus.size(), 52u);
  EXPECT_EQ(plus[12][0], "ProcessAffinityMask");
  EXPECT_EQ(RowNamed(plus, "SecurityCookie"),
            (std::vector<std::string>{"SecurityCookie", "0000000140001180",
                                      "RVA 00001180 .text，值 00002B992DDFA232"}));
  EXPECT_EQ(RowNamed(plus, "CodeIntegrity.Catalog")[1], "0000");
}

// Size decides which fields exist; 0 leaves it to the directory entry's Size; one past
// the newest layout lists the known fields and says so; the end of the file ends them.
TEST(LoadConfigListingTest, SizeDecidesTheFields) {
  struct Case {
    uint32_t size;
    uint32_t directory_size;
    bool plus;
    size_t rows;
    const char* last;
  };
  for (const Case c :
       {Case{0x40, 0xC0, false, 18, "SecurityCookie"}, Case{0x5C, 0x140, true, 17, "EditList"},
        Case{0, 0x40, false, 18, "SecurityCookie"}, Case{2, 0x40, false, 1, "Size"},
        Case{0x200, 0xC0, false, 53, "…"}, Case{0xFFFFFFFF, 0x140, true, 53, "…"}}) {
    PeBuilder b = test::LoaderImage(c.plus);
    SetSize(b, c.size);
    b.SetDirectory(10, 0x1000, c.directory_size);
    const Rows rows = ListOf(b.Bytes(), ListLoadConfig).rows;
    ASSERT_EQ(rows.size(), c.rows) << c.size;
    EXPECT_EQ(rows.back()[0], c.last) << c.size;
  }
  // At the end of the file: a load configuration whose last bytes are not there.
  PeBuilder cut = test::LoaderImage(false);
  cut.SetDirectory(10, 0x2000 + 0x400 - 0x10, 0xC0);
  cut.PutU32(0x600 + 0x400 - 0x10, 0xC0);
  EXPECT_EQ(ListOf(cut.Bytes(), ListLoadConfig).rows.size(), 5u);
}

TEST(LoadConfigListingTest, SafeSehAndCfgFunctions) {
  EXPECT_EQ(ListOf(test::LoaderImage(false).Bytes(), ListSafeSeh).rows,
            (Rows{{"00000550", "00001000", ".text"}, {"00000554", "00001040", ".text"}}));
  // SafeSEH is PE32's alone, whatever a PE32+ image's fields hold.
  PeBuilder plus = test::LoaderImage(true);
  const uint32_t table = test::kLoadConfigOffset + test::LoadConfigPlacesOf(true).se_handler_table;
  plus.PutU32(table, 0x40001150);
  plus.PutU32(table + 4, 1);
  plus.PutU32(table + 8, 2);
  EXPECT_TRUE(ListOf(plus.Bytes(), ListSafeSeh).rows.empty());
  EXPECT_EQ(ListOf(test::LoaderImage(true).Bytes(), ListCfgFunctions).rows,
            (Rows{{"00000560", "00001000", "01", "FID_SUPPRESSED", ".text"},
                  {"00000565", "00001040", "00", "", ".text"},
                  {"0000056A", "00001080", "09", "FID_SUPPRESSED | FID_XFG", ".text"}}));
}

// Counts far past the file stop where the raw data that holds the table ends, or at the
// sink's bound; a table in no section counts its failure and lists nothing.
TEST(LoadConfigListingTest, CountsBoundedByTheRawDataThatHoldsTheTable) {
  const test::LoadConfigPlaces& places = test::LoadConfigPlacesOf(false);
  PeBuilder b = test::LoaderImage(false);
  b.PutU32(test::kLoadConfigOffset + places.se_handler_table + 4, 0xFFFFFFFF);
  b.PutU32(test::kLoadConfigOffset + places.guard_cf_function_table + 4, 0xFFFFFFFF);
  // .text's raw data ends at 0x600; .rdata's, which the file holds next, is elsewhere in
  // the image.
  EXPECT_EQ(ListOf(b.Bytes(), ListSafeSeh).rows.size(), (0x600 - 0x550) / 4);
  EXPECT_EQ(ListOf(b.Bytes(), ListCfgFunctions).rows.size(), (0x600 - 0x560) / 5);
  EXPECT_EQ(ListOf(b.Bytes(), ListCfgFunctions, 7).rows.size(), 7u);
  b.PutU32(test::kLoadConfigOffset + places.se_handler_table, 0x00409000);
  const test::Listed nowhere = ListOf(b.Bytes(), ListSafeSeh);
  EXPECT_TRUE(nowhere.rows.empty());
  EXPECT_EQ(nowhere.result.failed_translations, 1u);
}

// CHPEMetadataPointer makes an AMD64 image ARM64EC and an ARM64 one ARM64X: the load
// configuration and the file header's Machine say so; an i386 image is neither.
TEST(LoadConfigListingTest, HybridImages) {
  struct Case {
    bool plus;
    uint16_t machine;
    const char* machine_text;
    const char* hybrid;
  };
  for (const Case c :
       {Case{true, 0x8664, "AMD64 (ARM64EC)", "ARM64EC"},
        Case{true, 0xAA64, "ARM64 (ARM64X)", "ARM64X"}, Case{false, 0x014C, "i386", ""}}) {
    PeBuilder b = test::LoaderImage(c.plus);
    b.SetNtU16(test::kNtMachine, c.machine);
    const uint32_t chpe =
        test::kLoadConfigOffset + test::LoadConfigPlacesOf(c.plus).chpe_metadata_pointer;
    b.PutU32(chpe, c.plus ? 0x40001100 : 0x00401100);
    if (c.plus) b.PutU32(chpe + 4, 1);
    const Rows header = ListOf(b.Bytes(), ListFileHeader).rows;
    EXPECT_EQ(header[0][2], c.machine_text);
    const std::string meaning =
        RowNamed(ListOf(b.Bytes(), ListLoadConfig).rows, "CHPEMetadataPointer")[2];
    EXPECT_EQ(meaning, std::string("RVA 00001100 .text") + (*c.hybrid ? "，" : "") + c.hybrid);
  }
}

TEST(LoadConfigListingTest, GuardFlagNames) {
  EXPECT_EQ(GuardFlagsText(0), u"");
  EXPECT_EQ(GuardFlagsText(0x00400000 | 0x00200000 | 0x20000000),
            u"0x00200000 | EH_CONTINUATION_TABLE_PRESENT | 元数据 2 字节");
  EXPECT_EQ(GuardFlagsText(0x02000001), u"0x00000001 | MEMCPY_PRESENT");
}

}  // namespace
}  // namespace orv
