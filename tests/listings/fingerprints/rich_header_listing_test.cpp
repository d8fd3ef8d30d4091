// The Rich header: its entries, key check and hashes, and the headers that do not decode.
#include "listings/fingerprints/rich_header_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/listings/fingerprints/listed_rows.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::Listed;
using test::Md5Of;
using test::PeBuilder;
using test::Rows;

std::string Hex8Of(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// A Rich header at `at`: DanS, three pads, the entries (compid, count), Rich and the key,
// each double word but Rich XOR the key.
void PutRich(PeBuilder& b, uint32_t at, uint32_t key, const std::vector<uint32_t>& entries,
             bool dans = true) {
  std::vector<uint32_t> clear = {dans ? 0x536E6144u : 0u, 0, 0, 0};
  clear.insert(clear.end(), entries.begin(), entries.end());
  for (const uint32_t value : clear) {
    b.PutU32(at, value ^ key);
    at += 4;
  }
  b.PutU32(at, 0x68636952);
  b.PutU32(at + 4, key);
}

std::string ClearMd5(const std::vector<uint32_t>& clear) {
  std::string bytes;
  for (const uint32_t value : clear) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i));
  }
  return Md5Of(bytes);
}

// NT headers at 0x100, and zeros where the builder first put them.
PeBuilder MovedHeaders() {
  PeBuilder b(0x400);
  const std::vector<uint8_t> zeros(0x80, 0);
  b.PutBytes(0x80, zeros.data(), zeros.size());
  b.SetLfanew(0x100);
  b.WriteNtDefaults();
  return b;
}

std::vector<std::string> Row(const std::string& item, const std::string& value) {
  return {item, value, "", "", ""};
}

TEST(RichHeaderListingTest, EntriesKeyCheckAndHash) {
  PeBuilder b = MovedHeaders();
  // The bytes before DanS are "MZ" and e_lfanew, which does not count: 0x80 + 0x4D +
  // rol(0x5A, 1), plus rol(0x01050001, 1) and rol(0x00010000, 33 % 32) for the entries.
  const uint32_t key = 0x80 + 0x4D + 0xB4 + 0x020A0002 + 0x00020000;
  const std::vector<uint32_t> entries = {0x01050001, 1, 0x00010000, 33};
  PutRich(b, 0x80, key, entries);
  const Rows rows = Listed(b.Bytes(), ListRichHeader);
  std::vector<uint32_t> clear = {0x536E6144, 0, 0, 0};
  clear.insert(clear.end(), entries.begin(), entries.end());
  EXPECT_EQ(rows, (Rows{Row("Rich", "000000A0"),
                        Row("密钥", Hex8Of(key)),
                        Row("密钥校验", "一致"),
                        Row("Rich hash", ClearMd5(clear)),
                        {"条目", "01050001", "Utc1900_CPP", "1", "1"},
                        {"条目", "00010000", "Import0", "0", "33"}}));
  // Any byte before DanS but e_lfanew's counts.
  b.PutU8(0x3D, 0x7F);
  EXPECT_EQ(Listed(b.Bytes(), ListRichHeader)[2], Row("密钥校验", "一致"));
  b.PutU8(0x40, 1);
  EXPECT_EQ(Listed(b.Bytes(), ListRichHeader)[2],
            Row("密钥校验", "不一致 (" + Hex8Of(key + 1) + ")"));
}

TEST(RichHeaderListingTest, DansElsewhereGivesBothHashes) {
  PeBuilder b = MovedHeaders();
  PutRich(b, 0x90, 0x11223344, {0x00FF0010, 2});
  const Rows rows = Listed(b.Bytes(), ListRichHeader);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[4], Row("Rich hash (自 DanS)", ClearMd5({0x536E6144, 0, 0, 0, 0x00FF0010, 2})));
  // From 0x80 the four zero double words before DanS read as the key.
  EXPECT_EQ(rows[3], Row("Rich hash", ClearMd5({0x11223344 ^ 0u, 0x11223344, 0x11223344, 0x11223344,
                                                0x536E6144, 0, 0, 0, 0x00FF0010, 2})));
  EXPECT_EQ(rows[5], (std::vector<std::string>{"条目", "00FF0010", "Cvtres1400", "16", "2"}));
}

TEST(RichHeaderListingTest, BadHeadersGiveTheirRowsAndANotice) {
  const PeBuilder none = MovedHeaders();
  EXPECT_EQ(Listed(none.Bytes(), ListRichHeader), (Rows{Row("Rich", "无")}));

  PeBuilder no_dans = none;
  PutRich(no_dans, 0x80, 0x5555, {0x00010000, 3}, false);
  Rows rows = Listed(no_dans.Bytes(), ListRichHeader);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back()[0], "说明");
  EXPECT_EQ(rows[2], Row("密钥校验", ""));
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r[0] == "条目"; }),
            3);  // the pads, read as entries, and the one entry

  PeBuilder odd = none;
  PutRich(odd, 0x80, 0x5555, {0x00010000, 3, 7});  // half an entry
  rows = Listed(odd.Bytes(), ListRichHeader);
  EXPECT_EQ(rows.back(), Row("说明", "DanS 之后的填充或条目不完整"));

  // Rich just below e_lfanew: its key is the PE signature.
  PeBuilder late = none;
  PutRich(late, 0xE4, 0x00004550, {0x00010000, 3});
  late.WriteNtDefaults();
  rows = Listed(late.Bytes(), ListRichHeader);
  EXPECT_EQ(rows[0], Row("Rich", "000000FC"));
  EXPECT_EQ(rows.back(), Row("说明", "Rich 的密钥伸入 e_lfanew 之后"));
}

}  // namespace
}  // namespace orv
