#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "image/hex.h"
#include "image/messages.h"
#include "image/text.h"
#include "listings/export_listing.h"
#include "listings/import_listing.h"
#include "listings/section_listing.h"

namespace orv {
namespace {

// A plain number is enough for `lenient`, as that parser reports no failure, while nullopt in
// `strict` means rejection. An empty text is 0 to both, not an error.
struct HexCase {
  std::u16string text;
  uint64_t lenient;
  std::optional<uint32_t> strict;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of HexCase;
// without it a failed case would show as raw bytes.
void PrintTo(const HexCase& c, std::ostream* os) {
  *os << '"' << ToUtf8(c.text) << '"';
}

class HexParseTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexParseTest, ReadsDigitByDigit) {
  const HexCase& c = GetParam();
  EXPECT_EQ(ParseHexLenient64(c.text), c.lenient);
  EXPECT_EQ(ParseHexStrict(c.text), c.strict);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexParseTest,
    ::testing::Values(
        HexCase{u"", 0, 0u}, HexCase{u"1050", 0x1050, 0x1050u},
        HexCase{u"DEADBEEF", 0xDEADBEEF, 0xDEADBEEFu}, HexCase{u"00000001", 1, 1u},
        // Only the last sixteen digits count to one, the last eight to the other.
        HexCase{u"123456789", 0x123456789, 0x23456789u},
        HexCase{u"FFFFFFFF00000000FFFFFFFF12345678ABCDEF", 0xFF12345678ABCDEF, 0x78ABCDEFu},
        // Anything but 0-9 and A-F: a 0 digit to one, a rejection to the other.
        HexCase{u"0x10001050", 0x10001050, std::nullopt}, HexCase{u"ff", 0, std::nullopt},
        HexCase{u"5f5e1000", 0x50501000, std::nullopt}, HexCase{u"1g", 0x10, std::nullopt},
        HexCase{u"0x", 0, std::nullopt}, HexCase{u" 1050", 0x1050, std::nullopt},
        HexCase{u"1050 ", 0x10500, std::nullopt}, HexCase{u"10h", 0x100, std::nullopt},
        HexCase{u"G", 0, std::nullopt},
        HexCase{u"\uFF11", 0, std::nullopt}));  // a full-width digit

TEST(NumberTextTest, FormatsFixedAndMinimumWidths) {
  EXPECT_EQ(Hex8(0), u"00000000");
  EXPECT_EQ(Hex8(0x1000), u"00001000");
  EXPECT_EQ(Hex8(0xFFFFFFFF), u"FFFFFFFF");
  EXPECT_EQ(Hex8(0x01234567), u"01234567");
  EXPECT_EQ(Hex8(0x89ABCDEF), u"89ABCDEF");
  EXPECT_EQ(std::u16string_view(Hex4Text(0x0A0B)), u"0A0B");
  EXPECT_EQ(Hex4(0x10), u"0010");
  EXPECT_EQ(Hex4(0x1A2), u"01A2");
  EXPECT_EQ(Hex4(0x10000), u"10000");
  EXPECT_EQ(Hex4(0x7FFFFFFF), u"7FFFFFFF");
  EXPECT_EQ(Decimal(int32_t{-1}), u"-1");
  EXPECT_EQ(Decimal(uint32_t{4294967295u}), u"4294967295");
  EXPECT_EQ(Decimal64(0), u"0");
  EXPECT_EQ(Decimal64(UINT64_MAX), u"18446744073709551615");
}

// Every text that the windows and the dump show survives UTF-16 -> UTF-8 -> UTF-16.
TEST(Utf8Test, SystemTextsRoundTrip) {
  std::vector<std::u16string> texts = {kTitle,           kNoticeCaption,   kOutOfRangeText,
                                       kCannotOpenText,  kNoMzText,        kNoPeText,
                                       kNoLocationText,  kOrdinalHintText, kExportedByOrdinalText,
                                       kFormatErrorText, kWarningCaption};
  for (const ColumnSpec& c : kSectionColumns) texts.emplace_back(c.header);
  for (const ColumnSpec& c : kImportDescriptorColumns) texts.emplace_back(c.header);
  for (const ColumnSpec& c : kImportThunkColumns) texts.emplace_back(c.header);
  for (const ColumnSpec& c : kExportColumns) texts.emplace_back(c.header);
  for (const ExportFieldInfo& f : kExportFields) texts.emplace_back(f.label);
  for (const std::u16string& text : texts) {
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text) << ToUtf8(text);
  }
}

}  // namespace
}  // namespace orv
