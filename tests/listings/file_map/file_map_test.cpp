/*
 * Builds small PE images in memory, maps their bytes to named ranges and compares the result with
 * literal tables. Two routes lead there: test::ListOf with ListFileMap gives rows of text, and
 * BuildFileMap gives a FileMap that is asked through Rows, Holder and Notices. MapOf joins the
 * second route to ExpectCoverage, so a map made through it is also checked for holes. Everything
 * supplies the image that two of the tests share, so a change to its offsets has to be carried
 * into both of their tables.
 */
#include "listings/file_map/file_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/text.h"
#include "listings/file_map/file_map_listing.h"
#include "listings/format_notice.h"
#include "tests/listings/listed.h"
#include "tests/support/pe_builder.h"
#include "tests/support/resource_builder.h"

namespace orv {
namespace {

using test::PeBuilder;
using test::Rows;

// Every byte of the file lies in some row, and a gap in no other row.
void ExpectCoverage(const FileMap& map, uint64_t size) {
  // The end of the bytes seen so far. A row may start before it, nested or overlapping, but not
  // after it, which holds only if the rows come in ascending order of their starts.
  uint64_t covered = 0;
  for (const FileMapRow& row : map.Rows()) {
    EXPECT_LE(row.start, covered) << ToUtf8(row.what) << " leaves a hole before it";
    EXPECT_LT(row.start, row.end) << ToUtf8(row.what);
    EXPECT_LE(row.end, size) << ToUtf8(row.what);
    // A gap has to start exactly where the rows before it end, as 0x248 does after the section
    // table; a lower start would put it inside one of them.
    if (row.unused) {
      EXPECT_EQ(row.start, covered) << "a gap inside another row";
      EXPECT_EQ(row.depth, 0u);
    }
    // The larger of the two, because a nested row ends before its holder: after .text has moved
    // this to 0x800, the import table's end at 0x428 must not pull it back.
    covered = std::max(covered, row.end);
  }
  EXPECT_EQ(covered, size);
}

// The returned map outlives the reader and the image it was built from, so Rows and Holder have to
// work without them.
FileMap MapOf(const std::vector<uint8_t>& bytes) {
  MemoryReader reader(bytes);
  ImageContext image(reader);
  FileMap map = BuildFileMap(image);
  ExpectCoverage(map, bytes.size());
  return map;
}

// A Rich header in the stub (e_lfanew 0x100), .text and .rsrc, the import, debug and
// certificate directories, one debug entry's data, a resource, COFF symbols with their
// string table, and an overlay that holds the certificates and the symbols.
PeBuilder Everything() {
  PeBuilder pe(0x1000);
  // Moving e_lfanew to 0x100 leaves 0x80..0x100 of the stub free for the Rich header. The NT
  // defaults are written after the move, since the headers are found through e_lfanew.
  pe.SetLfanew(0x100);
  pe.WriteNtDefaults();
  pe.SetImageBase(0x10000000);
  constexpr uint32_t key = 0x12345678;
  // The words before the Rich marker are masked with the key: the start marker, three zero words
  // that therefore read as the key itself, and one entry with a count of 3. The marker and the key
  // follow unmasked. Eight words of 4 bytes give the row 0x80..0xA0.
  const uint32_t rich[] = {0x536E6144 ^ key, key,     key,        key,
                           0x01020304 ^ key, 3 ^ key, 0x68636952, key};
  for (uint32_t i = 0; i < 8; ++i) pe.PutU32(0x80 + 4 * i, rich[i]);
  pe.AddSection(".text", 0x400, 0x1000, 0x400, 0x400);
  pe.AddSection(".rsrc", 0x400, 0x2000, 0x400, 0x800);
  // Three directory levels of one entry each take 3 * 24 bytes and the data entry 16, so the data
  // starts 0x58 into the section, at 0x858, and its 0x20 bytes end at 0x878.
  test::LayoutResources(pe, 1, 0, {{16, 1, 0x0409, std::vector<uint8_t>(0x20, 0xAA)}});
  pe.SetDirectory(kDirectoryImport, 0x1000, 0x28);
  pe.SetDirectory(kDirectoryDebug, 0x1100, 28);
  pe.PutU32(0x500 + 12, 2);       // CODEVIEW
  pe.PutU32(0x500 + 16, 0x20);    // SizeOfData
  pe.PutU32(0x500 + 20, 0x1200);  // AddressOfRawData
  pe.PutU32(0x500 + 24, 0x600);   // PointerToRawData
  // This directory holds a file offset where the others hold an RVA, so the certificates can lie
  // in the overlay, which no section maps.
  pe.SetDirectory(kDirectorySecurity, 0xC00, 0x100);
  // Offsets here count from the NT signature, whose 4 bytes come before the file header.
  pe.SetNtU32(12, 0xD00);  // PointerToSymbolTable
  pe.SetNtU32(16, 2);      // NumberOfSymbols: 36 bytes, then a string table of 8
  // The string table's first word is its own length and counts itself, so 8 makes the row
  // 0xD24..0xD2C.
  pe.PutU32(0xD24, 8);
  pe.Resize(0xE00);
  return pe;
}

TEST(FileMap, ListsEveryStructureInFileOrderWithItsDepthAndTheGaps) {
  const test::Listed listed = test::ListOf(Everything().Bytes(), ListFileMap);
  // The columns are start, end, size, RVA, depth and name. Where two rows start at the same byte
  // the outer one comes first, as IMAGE_NT_HEADERS does before Signature. Header rows have an RVA
  // equal to their offset; rows in the overlay leave it blank.
  const Rows expected = {
      {"00000000", "00000040", "00000040", "00000000", "0", "IMAGE_DOS_HEADER"},
      {"00000040", "00000100", "000000C0", "00000040", "0", "Dos Stub"},
      {"00000080", "000000A0", "00000020", "00000080", "1", "Rich 头"},
      {"00000100", "000001F8", "000000F8", "00000100", "0", "IMAGE_NT_HEADERS"},
      {"00000100", "00000104", "00000004", "00000100", "1", "Signature"},
      {"00000104", "00000118", "00000014", "00000104", "1", "IMAGE_FILE_HEADER"},
      {"00000118", "000001F8", "000000E0", "00000118", "1", "IMAGE_OPTIONAL_HEADER32"},
      {"00000178", "000001F8", "00000080", "00000178", "2", "IMAGE_DATA_DIRECTORY"},
      {"000001F8", "00000248", "00000050", "000001F8", "0", "区段表"},
      {"00000248", "00000400", "000001B8", "00000248", "0", "未使用"},
      {"00000400", "00000800", "00000400", "00001000", "0", "区段 .text"},
      {"00000400", "00000428", "00000028", "00001000", "1", "导入表"},
      {"00000500", "0000051C", "0000001C", "00001100", "1", "调试"},
      {"00000600", "00000620", "00000020", "00001200", "1", "调试数据 CODEVIEW"},
      {"00000800", "00000C00", "00000400", "00002000", "0", "区段 .rsrc"},
      {"00000800", "00000878", "00000078", "00002000", "1", "资源"},
      {"00000858", "00000878", "00000020", "00002058", "2", "资源 VERSION/1/0409"},
      {"00000C00", "00000E00", "00000200", "", "0", "附加数据"},
      {"00000C00", "00000D00", "00000100", "", "1", "证书表"},
      {"00000D00", "00000D24", "00000024", "", "1", "COFF 符号表"},
      {"00000D24", "00000D2C", "00000008", "", "1", "COFF 字符串表"},
  };
  EXPECT_EQ(listed.rows, expected);
  EXPECT_EQ(listed.result.notices, 0u);
  EXPECT_EQ(listed.result.failed_translations, 0u);
}

TEST(FileMap, TheHolderOfAByteIsTheInnermostRange) {
  const FileMap map = MapOf(Everything().Bytes());
  const struct {
    uint64_t offset;
    const char* what;
  } cases[] = {
      {0x0, "IMAGE_DOS_HEADER"},
      {0x3F, "IMAGE_DOS_HEADER"},
      {0x40, "Dos Stub"},
      {0x9F, "Rich 头"},
      {0xA0, "Dos Stub"},
      {0x103, "Signature"},
      {0x117, "IMAGE_FILE_HEADER"},
      {0x177, "IMAGE_OPTIONAL_HEADER32"},
      {0x178, "IMAGE_DATA_DIRECTORY"},
      {0x1F8, "区段表"},
      {0x300, "未使用"},
      {0x427, "导入表"},
      {0x428, "区段 .text"},
      {0x50F, "调试"},
      {0x610, "调试数据 CODEVIEW"},
      {0x860, "资源 VERSION/1/0409"},
      {0x857, "资源"},
      {0x900, "区段 .rsrc"},
      {0xC80, "证书表"},
      {0xD28, "COFF 字符串表"},
      {0xDFF, "附加数据"},
  };
  for (const auto& c : cases) {
    const FileMapRow* row = map.Holder(c.offset);
    ASSERT_NE(row, nullptr) << std::hex << c.offset;
    EXPECT_EQ(ToUtf8(row->what), c.what) << std::hex << c.offset;
  }
  // Ends are exclusive, so the offset equal to the file's size has no holder.
  EXPECT_EQ(map.Holder(0xE00), nullptr);
}

// Raw data that overlaps other raw data in part, runs past the end of the file, lies wholly
// past it, or has no bytes; a directory equal to its section; rounded raw pointers.
TEST(FileMap, CutsAtTheEndAndNestsOnlyWhatItHoldsWhole) {
  PeBuilder pe(0x400);
  pe.SetNtU32(test::kNtFileAlignment, 0x200);
  pe.AddSection("A", 0x300, 0x1000, 0x300, 0x400);
  pe.AddSection("B", 0x300, 0x2000, 0x300, 0x600);           // overlaps A's last 0x100 bytes
  pe.AddSection("C", 0x100, 0x3000, 0x100, 0x610);           // rounded down to 0x600: in A and B
  pe.AddSection("D", 0x100, 0x4000, 0x800, 0x800);           // cut at the end, 0xA00
  pe.AddSection("E", 0x100, 0x5000, 0x100, 0x2000);          // past the end: no row
  pe.AddSection("F", 0x100, 0x6000, 0, 0x400);               // no bytes: no row
  pe.SetDirectory(kDirectoryBaseRelocation, 0x4000, 0x800);  // D's whole raw data
  pe.Resize(0xA00);
  const test::Listed listed = test::ListOf(pe.Bytes(), ListFileMap);
  // The sections' rows; where the overlay starts is its own rule's to say.
  Rows rows;
  // The offsets are of eight upper-case hex digits, so comparing them as text orders them as
  // numbers.
  for (const auto& row : listed.rows) {
    if (row[0] >= "00000400" && row[5] != "附加数据") rows.push_back(row);
  }
  // Depth counts the rows that hold a row whole. A (0x400..0x700) and B (0x600..0x900) only cross,
  // so both stay at 0, while C lies inside both and gets 2. The relocation directory is cut at
  // 0xA00 just as D is, and of the two equal ranges the section is the outer one.
  const Rows expected = {
      {"00000400", "00000700", "00000300", "00001000", "0", "区段 A"},
      {"00000600", "00000900", "00000300", "00002000", "0", "区段 B"},
      {"00000600", "00000700", "00000100", "00003000", "2", "区段 C"},
      {"00000800", "00000A00", "00000200", "00004000", "0", "区段 D"},
      {"00000800", "00000A00", "00000200", "00004000", "1", "重定位"},
  };
  EXPECT_EQ(rows, expected);
  const FileMap map = MapOf(pe.Bytes());
  // 0x650 lies in A, B and C, and the deepest wins; 0x700 is already past A.
  const struct {
    uint64_t offset;
    const char* what;
  } holders[] = {{0x5FF, "区段 A"}, {0x650, "区段 C"}, {0x700, "区段 B"}, {0x880, "重定位"}};
  for (const auto& h : holders)
    EXPECT_EQ(ToUtf8(map.Holder(h.offset)->what), h.what) << std::hex << h.offset;
}

TEST(FileMap, AFileWithoutSignaturesIsItsDosHeaderOrNothing) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    Rows rows;
  } cases[] = {
      {"empty", {}, {}},
      {"no MZ",
       std::vector<uint8_t>(0x30, 0x41),
       {{"00000000", "00000030", "00000030", "00000000", "0", "未使用"}}},
      {"MZ only",
       [] {
         // The builder puts the NT headers at 0x80, so this overwrites the first letter of their
         // signature. What follows the DOS header is then expected as one gap, with no stub row.
         std::vector<uint8_t> bytes = PeBuilder(0x200).Bytes();
         bytes[0x80] = 'X';  // no PE signature
         return bytes;
       }(),
       {{"00000000", "00000040", "00000040", "00000000", "0", "IMAGE_DOS_HEADER"},
        {"00000040", "00000200", "000001C0", "00000040", "0", "未使用"}}},
      {"cut in the DOS header",
       {'M', 'Z', 0, 0},
       {{"00000000", "00000004", "00000004", "00000000", "0", "IMAGE_DOS_HEADER"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(test::ListOf(c.bytes, ListFileMap).rows, c.rows) << c.what;
    const FileMap map = MapOf(c.bytes);
    EXPECT_EQ(map.Holder(0) == nullptr, c.bytes.empty()) << c.what;
  }
}

// Entries past the bound are left out, said once: debug entries, then resources.
TEST(FileMap, EntriesPastItsBoundAreLeftOutWithANotice) {
  constexpr uint32_t entries = 6;
  PeBuilder pe(0x400);
  pe.AddSection(".rdata", 0x400, 0x1000, 0x400, 0x400);
  pe.SetDirectory(kDirectoryDebug, 0x1000, entries * 28);
  // Each entry points to 4 bytes of its own, from 0x500 on and clear of the directory at
  // 0x400..0x4A8, so no two entries share a range.
  for (uint32_t i = 0; i < entries; ++i) {
    pe.PutU32(0x400 + 28 * i + 16, 4);              // SizeOfData
    pe.PutU32(0x400 + 28 * i + 24, 0x500 + 4 * i);  // PointerToRawData
  }
  pe.Resize(0x800);
  MemoryReader reader(pe.Bytes());
  ImageContext image(reader);
  // A bound equal to the number of entries leaves nothing out and so must give no notice.
  for (size_t bound : {size_t{4}, size_t{6}}) {
    const FileMap map = BuildFileMap(image, bound);
    ExpectCoverage(map, pe.Bytes().size());
    size_t data = 0;
    // rfind from position 0 matches only at the start of the name, so this counts the debug data
    // rows and not the debug directory's own.
    for (const FileMapRow& row : map.Rows()) data += row.what.rfind(u"调试数据", 0) == 0;
    EXPECT_EQ(data, std::min<size_t>(bound, entries)) << bound;
    EXPECT_EQ(map.Notices(), bound < entries ? static_cast<uint32_t>(kNoticeMapRangesCut) : 0u)
        << bound;
  }
  // The text takes its number from kMaxMapRanges, whatever bound the map was built with.
  EXPECT_EQ(ToUtf8(FormatNoticeText(kNoticeMapRangesCut)),
            "文件映射中的资源与调试数据过多，只列出前 " + std::to_string(kMaxMapRanges) + " 项");
}

}  // namespace
}  // namespace orv
