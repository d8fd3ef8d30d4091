// The imphash, checksum, overlay and entropy tables on images the tests build: the rules
// that the real images of the peer comparison do not reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "image/digest.h"
#include "image/file_reader.h"
#include "image/text.h"
#include "listings/fingerprints/authenticode_listing.h"
#include "listings/fingerprints/checksum_listing.h"
#include "listings/fingerprints/entropy_listing.h"
#include "listings/fingerprints/imphash_listing.h"
#include "listings/fingerprints/overlay_listing.h"
#include "listings/fingerprints/rich_header_listing.h"
#include "tests/support/pe_builder.h"
#include "tests/support/recording_list.h"

namespace orv {
namespace {

using test::ImportThunk;
using test::PeBuilder;
using Rows = std::vector<std::vector<std::string>>;

Rows Listed(const std::vector<uint8_t>& bytes, ListingResult (*listing)(ImageContext&, RowSink&)) {
  MemoryReader reader(bytes);
  ImageContext image(reader);
  test::RecordingSink sink;
  listing(image, sink);
  return sink.Utf8();
}

std::map<std::string, std::string> Figures(const std::vector<uint8_t>& bytes,
                                           ListingResult (*listing)(ImageContext&, RowSink&)) {
  std::map<std::string, std::string> figures;
  for (const auto& row : Listed(bytes, listing)) figures[row[0]] = row[1];
  return figures;
}

std::string Hex8Of(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

std::string Md5Of(const std::string& text) {
  return ToUtf8(LowerHex(
      DigestOf(DigestKind::kMd5, reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

TEST(ImphashListingTest, LibraryAndFunctionPartsAsTheCommonReaderMakesThem) {
  PeBuilder b;
  b.AddSection(".idata", 0x1000, 0x1000, 0x800, 0x400);
  b.LayoutImports(0, 0,
                  {{"WS2_32.dll", {ImportThunk::ByOrdinal(3), ImportThunk::ByOrdinal(499)}},
                   {"OleAut32.DLL", {ImportThunk::ByOrdinal(2), ImportThunk::ByName(0, "Foo")}},
                   {"Driver.SYS", {ImportThunk::ByName(0, "IoCall")}},
                   {"My.Control.Ocx", {ImportThunk::ByName(0, "Get")}},
                   {"tool.exe", {ImportThunk::ByName(0, "Run"), ImportThunk::ByOrdinal(0)}},
                   {"kernel32.dll", {ImportThunk::ByOrdinal(0x7FFF0012)}},
                   {"empty.dll", {}}});
  const std::string items =
      "ws2_32.closesocket,ws2_32.ord499,oleaut32.sysallocstring,oleaut32.foo,driver.iocall,"
      "my.control.get,tool.exe.run,kernel32.ord18";
  EXPECT_EQ(Figures(b.Bytes(), ListImphash),
            (std::map<std::string, std::string>{{"imphash", Md5Of(items)}, {"项数", "8"}}));
}

TEST(ImphashListingTest, HashesANameThatTheCellsCutWhole) {
  // Rust's mangled names run past the 255 characters of a cell; the common reader reads
  // up to 512 bytes.
  const std::string long_name = "_ZN3std" + std::string(300, 'A') + "E";
  const std::string longest = std::string(600, 'b');
  PeBuilder b;
  b.AddSection(".idata", 0x1000, 0x1000, 0x800, 0x800);
  b.LayoutImports(
      0, 0, {{"std.dll", {ImportThunk::ByName(0, long_name), ImportThunk::ByName(0, longest)}}});
  const std::string items =
      "std._zn3std" + std::string(300, 'a') + "e,std." + std::string(512, 'b');
  EXPECT_EQ(Figures(b.Bytes(), ListImphash)["imphash"], Md5Of(items));
}

TEST(ImphashListingTest, EmptyWithoutImportsOrWithOnlyEmptyLibraries) {
  PeBuilder b;
  b.AddSection(".idata", 0x1000, 0x1000, 0x800, 0x400);
  EXPECT_EQ(Figures(b.Bytes(), ListImphash)["imphash"], "");
  b.LayoutImports(0, 0, {{"a.dll", {}}});
  EXPECT_EQ(Figures(b.Bytes(), ListImphash)["imphash"], "");
}

TEST(ChecksumListingTest, TheFieldCountsAsZeroWhereverItLies) {
  for (const uint32_t lfanew : {0x80u, 0x82u, 0x81u}) {
    PeBuilder b(0x401);  // an odd length: the last byte is padded
    b.SetLfanew(lfanew);
    b.WriteNtDefaults();
    b.PutU8(0x400, 0xAB);
    const auto before = Figures(b.Bytes(), ListChecksum);
    EXPECT_EQ(before.at("存储值"), "00000000");
    EXPECT_EQ(before.at("结果"), "未设置");
    const uint32_t computed = std::stoul(before.at("计算值"), nullptr, 16);
    b.SetNtU32(test::kNtCheckSum, computed);
    EXPECT_EQ(Figures(b.Bytes(), ListChecksum).at("结果"), "一致") << lfanew;
    b.SetNtU32(test::kNtCheckSum, computed + 1);
    EXPECT_EQ(Figures(b.Bytes(), ListChecksum).at("结果"), "不一致") << lfanew;
  }
}

TEST(ChecksumListingTest, WordsWithTheCarryFoldedPlusTheLength) {
  // 0xFFFF + 0xFFFF + 0x0002 (the odd byte) is 0x20000, which folds to 2; plus 5 bytes.
  // The field lies past the end: nothing of it counts.
  const std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0x02};
  MemoryReader reader(bytes);
  EXPECT_EQ(ComputeImageChecksum(reader, 0x100), 7u);
  // The field over the second word and the odd byte: 0xFFFF + 5.
  EXPECT_EQ(ComputeImageChecksum(reader, 2), 0xFFFFu + 5u);
}

TEST(OverlayListingTest, PastTheLastRawDataAndNamedByWhatLiesThere) {
  PeBuilder b(0x600);
  b.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
  EXPECT_EQ(Figures(b.Bytes(), ListOverlay).at("偏移"), "无");
  b.Resize(0x640);
  b.PutU8(0x600, 0x4D);
  auto overlay = Figures(b.Bytes(), ListOverlay);
  EXPECT_EQ(overlay.at("偏移"), "00000600");
  EXPECT_EQ(overlay.at("大小"), "64");
  EXPECT_EQ(overlay.at("前 16 字节"), "4D 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(overlay.at("熵"), "0.116");
  EXPECT_EQ(overlay.at("类型"), "未知");
  b.SetDirectory(4, 0x600, 0x40);  // the security directory does not end the image
  EXPECT_EQ(Figures(b.Bytes(), ListOverlay).at("类型"), "证书表");
  b.SetDirectory(4, 0, 0);
  b.SetNtU32(12, 0x600);  // PointerToSymbolTable
  EXPECT_EQ(Figures(b.Bytes(), ListOverlay).at("类型"), "COFF 符号表");
  // A directory whose end lies in the file moves the start; one past it does not.
  b.SetDirectory(6, 0x1100, 0x120);  // at offset 0x500
  EXPECT_EQ(Figures(b.Bytes(), ListOverlay).at("偏移"), "00000620");
  b.SetDirectory(6, 0x1100, 0x200);
  EXPECT_EQ(Figures(b.Bytes(), ListOverlay).at("偏移"), "00000600");
}

TEST(EntropyListingTest, RawDataRoundedDownCutAtTheEndAndTheWholeFile) {
  PeBuilder b(0x800);
  b.SetNtU32(test::kNtFileAlignment, 0x200);
  for (size_t i = 0; i < 0x200; ++i) b.PutU8(0x400 + i, static_cast<uint8_t>(i & 1));
  b.AddSection(".text", 0x200, 0x1000, 0x200, 0x410, 0x60000020);  // starts at 0x400
  b.AddSection(".data", 0x200, 0x2000, 0x800, 0x600, 0xC0000040);  // cut to 0x200
  b.AddSection(".bss", 0x2000, 0x3000, 0, 0, 0xC0000080);
  const Rows rows = Listed(b.Bytes(), ListEntropy);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{".text", "00000400", "00000200", "1.000", rows[0][4],
                                               "可执行"}));
  EXPECT_EQ(rows[1][1] + " " + rows[1][2] + " " + rows[1][3] + " " + rows[1][5],
            "00000600 00000200 0.000 可写");
  EXPECT_EQ(rows[2], (std::vector<std::string>{".bss", "00000000", "00000000", "0.000",
                                               "d41d8cd98f00b204e9800998ecf8427e", "可写"}));
  EXPECT_EQ(rows[3][0] + " " + rows[3][1] + " " + rows[3][2], "整个文件 00000000 00000800");
  EXPECT_EQ(rows[3][4], "") << "the file hashes give the file's MD5";
  std::string text;
  for (size_t i = 0; i < 0x200; ++i) text += static_cast<char>(i & 1);
  EXPECT_EQ(rows[0][4], Md5Of(text));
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

std::string Sha256Of(const std::vector<uint8_t>& bytes) {
  return ToUtf8(LowerHex(DigestOf(DigestKind::kSha256, bytes.data(), bytes.size())));
}

// The bytes of `bytes` in [start, end).
std::vector<uint8_t> Part(const std::vector<uint8_t>& bytes, size_t start, size_t end) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(start),
          bytes.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(AuthenticodeListingTest, TheFormsLeaveOutTheChecksumTheEntryAndTheTable) {
  // Headers to 0x400, .b's raw data before .a's, and a certificate table at the end.
  PeBuilder b(0x900);
  b.SetNtU32(test::kNtSizeOfHeaders, 0x400);
  b.AddSection(".a", 0x200, 0x1000, 0x200, 0x600);
  b.AddSection(".b", 0x200, 0x2000, 0x200, 0x400);
  for (size_t i = 0x300; i < 0x900; i += 7) b.PutU8(i, static_cast<uint8_t>(i));
  b.SetNtU32(test::kNtCheckSum, 0xAABBCCDD);
  b.SetDirectory(4, 0x800, 0x100);
  const std::vector<uint8_t>& f = b.Bytes();
  const size_t checksum = 0x80 + test::kNtCheckSum, entry = 0x80 + test::kNtDataDirectory + 32;
  const auto rows = Listed(f, ListAuthenticode);
  ASSERT_EQ(rows.size(), 2u) << "no padded form for a signed file";
  const std::vector<uint8_t> headers =
      Joined({Part(f, 0, checksum), Part(f, checksum + 4, entry), Part(f, entry + 8, 0x400)});
  EXPECT_EQ(rows[1][1], Sha256Of(Joined({headers, Part(f, 0x400, 0x800)})));
  EXPECT_EQ(rows[0][1], Sha256Of(Joined({headers, Part(f, 0x400, 0x600), Part(f, 0x600, 0x800)})));
  // .a after .b in the file, with a gap between them: the document's form follows the raw
  // pointers, and its rest starts at the sum of the lengths hashed (0x600), so that it
  // leaves out the gap and takes .a's bytes twice.
  PeBuilder gap = b;
  gap.PutU32(static_cast<size_t>(gap.SectionHeaderOffset(0)) + 16, 0x100);
  gap.PutU32(static_cast<size_t>(gap.SectionHeaderOffset(1)) + 16, 0x100);
  const std::vector<uint8_t>& g = gap.Bytes();
  const std::vector<uint8_t> gap_headers =
      Joined({Part(g, 0, checksum), Part(g, checksum + 4, entry), Part(g, entry + 8, 0x400)});
  const auto gap_rows = Listed(g, ListAuthenticode);
  EXPECT_EQ(gap_rows[0][1], Sha256Of(Joined({gap_headers, Part(g, 0x400, 0x500),
                                             Part(g, 0x600, 0x700), Part(g, 0x600, 0x800)})));
  EXPECT_EQ(gap_rows[1][1], Sha256Of(Joined({gap_headers, Part(g, 0x400, 0x800)})));

  // Unsigned: the whole file but the checksum, then zeros up to a multiple of 8.
  PeBuilder unsigned_image = b;
  unsigned_image.SetDirectory(4, 0, 0);
  unsigned_image.Resize(0x803);
  const std::vector<uint8_t>& u = unsigned_image.Bytes();
  const auto unsigned_rows = Listed(u, ListAuthenticode);
  ASSERT_EQ(unsigned_rows.size(), 3u);
  const std::vector<uint8_t> rest =
      Joined({Part(u, 0, checksum), Part(u, checksum + 4, entry), Part(u, entry + 8, 0x803)});
  EXPECT_EQ(unsigned_rows[1][1], Sha256Of(rest));
  EXPECT_EQ(unsigned_rows[2][0], "补齐 8 字节");
  EXPECT_EQ(unsigned_rows[2][1], Sha256Of(Joined({rest, std::vector<uint8_t>(5, 0)})));
}

}  // namespace
}  // namespace orv
