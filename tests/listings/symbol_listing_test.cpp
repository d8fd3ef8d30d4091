#include "listings/symbol_listing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/listings/listed.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::Listed;
using test::ListOf;
using test::PeBuilder;
using test::Rows;

constexpr uint32_t kPointerToSymbolTable = 12;
constexpr uint32_t kNumberOfSymbols = 16;
constexpr uint32_t kTable = 0x600;

// Records and a string table, written after two sections, the second with a long name.
struct SymbolImage {
  explicit SymbolImage(bool pe32_plus = false)
      : pe(pe32_plus ? PeBuilder::Pe32Plus() : PeBuilder()) {
    pe.AddSection(".text", 0x100, 0x1000, 0x200, 0x200);
    pe.AddSection("/4", 0x100, 0x2000, 0x200, 0x400);
    strings.assign(4, 0);
    String(".eh_frame");
  }

  // Its offset in the string table.
  uint32_t String(const std::string& text) {
    const auto at = static_cast<uint32_t>(strings.size());
    strings.insert(strings.end(), text.begin(), text.end());
    strings.push_back(0);
    return at;
  }
  void Symbol(const std::string& name, uint32_t value, int16_t section, uint16_t type,
              uint8_t storage_class, uint8_t aux_count) {
    uint8_t r[kSymbolRecordSize] = {};
    if (name.size() > 8) {
      StoreU32(r + 4, String(name));
    } else {
      std::memcpy(r, name.data(), name.size());
    }
    StoreU32(r + 8, value);
    r[12] = static_cast<uint8_t>(section);
    r[13] = static_cast<uint8_t>(static_cast<uint16_t>(section) >> 8);
    r[14] = static_cast<uint8_t>(type);
    r[15] = static_cast<uint8_t>(type >> 8);
    r[16] = storage_class;
    r[17] = aux_count;
    records.insert(records.end(), r, r + sizeof r);
  }
  // An auxiliary record: `bytes`, zero-filled to 18.
  void Aux(std::vector<uint8_t> bytes) {
    bytes.resize(kSymbolRecordSize);
    records.insert(records.end(), bytes.begin(), bytes.end());
  }
  // A record whose name is at `offset` of the string table.
  void SymbolAt(uint32_t offset) {
    Symbol("", 0, 1, 0, 2, 0);
    StoreU32(&records[records.size() - kSymbolRecordSize + 4], offset);
  }

  // The file: the records at kTable, NumberOfSymbols as they count (or `count`), then
  // the string table with its size first.
  const std::vector<uint8_t>& Bytes(int64_t count = -1) {
    pe.SetNtU32(kPointerToSymbolTable, kTable);
    pe.SetNtU32(kNumberOfSymbols, count >= 0 ? static_cast<uint32_t>(count)
                                             : static_cast<uint32_t>(records.size() / 18));
    StoreU32(strings.data(), static_cast<uint32_t>(strings.size()));
    pe.Resize(kTable);
    pe.PutBytes(kTable, records.data(), records.size());
    pe.PutBytes(kTable + records.size(), strings.data(), strings.size());
    return pe.Bytes();
  }

  static void StoreU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
  }

  PeBuilder pe;
  std::vector<uint8_t> records;
  std::vector<uint8_t> strings;
};

std::vector<uint8_t> Le(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return bytes;
}

// A symbol row's cells, and an auxiliary record's.
std::vector<std::string> SymbolRow(const std::string& index, const std::string& name,
                                   const std::string& value, const std::string& section,
                                   const std::string& section_name, const std::string& type,
                                   const std::string& type_name, const std::string& storage,
                                   const std::string& class_name, const std::string& aux,
                                   const std::string& notes = "") {
  return {index, "符号",    name,    value,      section, section_name,
          type,  type_name, storage, class_name, aux,     notes};
}
std::vector<std::string> AuxRow(const std::string& index, const std::string& text,
                                const std::string& notes = "") {
  return {index, "辅助", text, "", "", "", "", "", "", "", "", notes};
}

// Each auxiliary format that its symbol chooses, the meanings of SectionNumber, and long
// names, of symbols and of a section ("/4"), from the string table, in both layouts.
TEST(SymbolListing, ListsEveryRecordWithItsAuxiliaryFormat) {
  for (bool pe32_plus : {false, true}) {
    SymbolImage t(pe32_plus);
    t.Symbol(".file", 0, -2, 0, 103, 2);
    t.Aux(
        {'a', '_', 'r', 'a', 't', 'h', 'e', 'r', '_', 'l', 'o', 'n', 'g', '_', 'f', 'i', 'l', 'e'});
    t.Aux({'n', 'a', 'm', 'e', '.', 'c'});
    t.Symbol(".text", 0, 1, 0, 3, 1);
    t.Aux({0xB0, 0x02, 0, 0, 26, 0, 0, 0, 0x34, 0x12, 0, 0, 2, 0, 2});
    t.Symbol("_function_defined_here", 0x10, 2, 0x20, 2, 1);
    t.Aux(Le({5, 0x40, 0, 0x99}));
    t.Symbol(".bf", 0x10, 1, 0, 101, 1);
    t.Aux(Le({0, 12, 0, 0x77}));
    t.Symbol("_weak", 0, 0, 0, 105, 1);
    t.Aux(Le({2, 3}));
    t.Symbol("_undef", 0, 0, 0, 2, 1);  // an undefined external of value 0: weak too
    t.Aux(Le({2, 1}));
    t.Symbol("clr", 0, 1, 0, 107, 1);
    t.Aux({1, 0, 7, 0, 0, 0});
    t.Symbol("abs", 5, -1, 0x24, 6, 0);
    t.Symbol("odd", 5, 3, 0x14, 200, 1);
    t.Aux({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
    t.Symbol("negative", 0, -3, 0x0F, 0xFF, 0);
    const Listed listed = ListOf(t.Bytes(), ListSymbols);
    EXPECT_TRUE(listed.result.present);
    EXPECT_EQ(
        listed.rows,
        (Rows{
            SymbolRow("0", ".file", "00000000", "-2", "IMAGE_SYM_DEBUG", "0000", "NULL", "67",
                      "FILE", "2"),
            AuxRow("1", "FileName=a_rather_long_filename.c"),
            AuxRow("2", "FileName（续）"),
            SymbolRow("3", ".text", "00000000", "1", ".text", "0000", "NULL", "03", "STATIC", "1"),
            AuxRow("4",
                   "Length=000002B0 NumberOfRelocations=26 NumberOfLinenumbers=0 "
                   "CheckSum=00001234 Number=2 Selection=2 (ANY)"),
            SymbolRow("5", "_function_defined_here", "00000010", "2", ".eh_frame", "0020",
                      "FUNCTION", "02", "EXTERNAL", "1"),
            AuxRow("6",
                   "TagIndex=5 TotalSize=00000040 PointerToLinenumber=00000000 "
                   "PointerToNextFunction=00000099"),
            SymbolRow("7", ".bf", "00000010", "1", ".text", "0000", "NULL", "65", "FUNCTION", "1"),
            AuxRow("8", "Linenumber=12 PointerToNextFunction=00000077"),
            SymbolRow("9", "_weak", "00000000", "0", "IMAGE_SYM_UNDEFINED", "0000", "NULL", "69",
                      "WEAK_EXTERNAL", "1"),
            AuxRow("10", "TagIndex=2 Characteristics=3 (ALIAS)"),
            SymbolRow("11", "_undef", "00000000", "0", "IMAGE_SYM_UNDEFINED", "0000", "NULL", "02",
                      "EXTERNAL", "1"),
            AuxRow("12", "TagIndex=2 Characteristics=1 (NOLIBRARY)"),
            SymbolRow("13", "clr", "00000000", "1", ".text", "0000", "NULL", "6B", "CLR_TOKEN",
                      "1"),
            AuxRow("14", "bAuxType=1 bReserved=0 SymbolTableIndex=7"),
            SymbolRow("15", "abs", "00000005", "-1", "IMAGE_SYM_ABSOLUTE", "0024", "FUNCTION INT",
                      "06", "LABEL", "0"),
            SymbolRow("16", "odd", "00000005", "3", "无此区段", "0014", "POINTER INT", "C8", "200",
                      "1"),
            AuxRow("17", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11"),
            SymbolRow("18", "negative", "00000000", "-3", "无此区段", "000F", "DWORD", "FF",
                      "END_OF_FUNCTION", "0"),
        }))
        << pe32_plus;
  }
}

// A long name's offset must lie within the string table, past its size; a name ends at
// its zero, at the table's end and after 255 characters. A source file's name lies there
// too when its record starts with four zero bytes, as the GNU linker writes a long one.
TEST(SymbolListing, LongNamesStayWithinTheStringTable) {
  SymbolImage t;
  t.SymbolAt(2);
  t.SymbolAt(0x10000);
  t.Symbol(std::string(300, 'n'), 0, 1, 0, 2, 0);
  t.Symbol(".file", 0, -2, 0, 103, 1);
  t.Aux(Le({0, t.String("../src/a/rather/long/path.c")}));
  t.Symbol(".file", 0, -2, 0, 103, 1);
  t.Aux(Le({0, 0x10000}));
  const uint32_t last = t.String("cut");
  t.SymbolAt(last);
  const std::vector<uint8_t>& bytes = t.Bytes();
  // The table's size leaves out the last string's final byte and its zero.
  std::vector<uint8_t> shorter = bytes;
  SymbolImage::StoreU32(&shorter[kTable + t.records.size()],
                        static_cast<uint32_t>(t.strings.size() - 2));
  const Rows rows = ListOf(shorter, ListSymbols).rows;
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0][2], "");
  EXPECT_EQ(rows[0][11], "名称偏移 00000002 超出字符串表");
  EXPECT_EQ(rows[1][11], "名称偏移 00010000 超出字符串表");
  EXPECT_EQ(rows[2][2], std::string(255, 'n'));
  EXPECT_EQ(rows[2][11], "");
  EXPECT_EQ(rows[4][2], "FileName=../src/a/rather/long/path.c");
  EXPECT_EQ(rows[6][2], "FileName=");
  EXPECT_EQ(rows[7][2], "cu");
}

// The table ends at NumberOfSymbols, at the end of the file (a record cut by it is listed
// zero-filled with its notice) and at the row bound; auxiliary records past the count are
// not listed. A pointer of 0 means no table.
TEST(SymbolListing, EndsAtItsCountTheFileAndTheRowBound) {
  SymbolImage t;
  t.Symbol("first", 1, 1, 0, 2, 0);
  t.Symbol("second", 2, 1, 0, 3, 3);
  t.Aux({});
  t.Aux({});
  t.Aux({});
  t.Symbol("third", 3, 1, 0, 2, 0);
  const std::vector<uint8_t> whole = t.Bytes();
  EXPECT_EQ(ListOf(whole, ListSymbols).rows.size(), 6u);

  const Rows counted = ListOf(t.Bytes(3), ListSymbols).rows;
  ASSERT_EQ(counted.size(), 3u);
  EXPECT_EQ(counted[1][11], "辅助记录超出符号表末尾");
  EXPECT_EQ(counted[2][0], "2");

  std::vector<uint8_t> cut(whole.begin(), whole.begin() + kTable + 18 + 10);
  const Rows cut_rows = ListOf(cut, ListSymbols).rows;
  ASSERT_EQ(cut_rows.size(), 2u);
  EXPECT_EQ(cut_rows[1], SymbolRow("1", "second", "00000002", "0", "IMAGE_SYM_UNDEFINED", "0000",
                                   "NULL", "00", "NULL", "0", "记录超出文件末尾，符号表到此结束"));
  // Four billion records claimed: those that the file holds are listed.
  EXPECT_EQ(ListOf(t.Bytes(0xFFFFFFFF), ListSymbols).rows.size(),
            (whole.size() - kTable + 17) / 18);

  const Listed bounded = ListOf(whole, ListSymbols, 4);
  EXPECT_EQ(bounded.rows.size(), 4u);
  EXPECT_TRUE(bounded.result.stopped);

  PeBuilder past = t.pe;
  past.SetNtU32(kPointerToSymbolTable, 0x10000);
  EXPECT_TRUE(ListOf(past.Bytes(), ListSymbols).rows.empty());
  past.SetNtU32(kPointerToSymbolTable, 0);
  const Listed none = ListOf(past.Bytes(), ListSymbols);
  EXPECT_FALSE(none.result.present);
  EXPECT_TRUE(none.rows.empty());
}

TEST(SymbolListing, Names) {
  EXPECT_EQ(StorageClassName(0x69), u"WEAK_EXTERNAL");
  EXPECT_EQ(StorageClassName(0x6A), u"106");
  EXPECT_EQ(SymbolTypeName(0x0000), u"NULL");
  EXPECT_EQ(SymbolTypeName(0x0030), u"ARRAY");
  EXPECT_EQ(SymbolTypeName(0x0048), u"4 STRUCT");
}

}  // namespace
}  // namespace orv
