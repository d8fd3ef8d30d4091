/*
 * Drives the hex view's model without a window, and checks the texts and byte ranges that go with
 * it. A HexViewModel is given a file size and a page height, then keys, selections and scrolling,
 * and is read back through its caret, selection and top line. The later tests build small PE
 * images to check the status line, the go-to translation and the bytes that rows of other tables
 * open at. A model keeps its state from call to call, so the order of the steps within a test
 * matters.
 */
#include "listings/file_map/hex_view_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/hex_lines.h"
#include "image/image_context.h"
#include "image/text.h"
#include "listings/file_map/byte_targets.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using Step = HexViewModel::Step;
using test::PeBuilder;

// Keys pressed one after the other on a file of three lines and five bytes, two lines a
// page: where the caret goes, what is selected, and which line is at the top.
TEST(HexViewModel, KeysMoveTheCaretAndTheSelectionAndScrollAsLittleAsShowsIt) {
  HexViewModel view(0x35);
  view.SetPageLines(2);
  const struct {
    Step step;
    bool extend;
    uint64_t caret, start, length, top;
  } keys[] = {
      {Step::kLeft, false, 0x00, 0x00, 1, 0},        {Step::kUp, false, 0x00, 0x00, 1, 0},
      {Step::kRight, true, 0x01, 0x00, 2, 0},        {Step::kDown, true, 0x11, 0x00, 0x12, 0},
      {Step::kDown, false, 0x21, 0x21, 1, 1},        {Step::kDown, false, 0x31, 0x31, 1, 2},
      {Step::kDown, false, 0x31, 0x31, 1, 2},        {Step::kLineEnd, false, 0x34, 0x34, 1, 2},
      {Step::kRight, false, 0x34, 0x34, 1, 2},       {Step::kLineStart, true, 0x30, 0x30, 5, 2},
      {Step::kPageUp, false, 0x10, 0x10, 1, 0},      {Step::kPageUp, false, 0x00, 0x00, 1, 0},
      {Step::kPageDown, false, 0x20, 0x20, 1, 2},    {Step::kPageDown, true, 0x34, 0x20, 0x15, 2},
      {Step::kFileStart, true, 0x00, 0x00, 0x21, 0}, {Step::kFileEnd, false, 0x34, 0x34, 1, 2},
  };
  int i = 0;
  // One model takes all the keys, so each row starts from what the row before it left, and a key
  // added in the middle changes the expected values after it.
  for (const auto& k : keys) {
    view.Move(k.step, k.extend);
    EXPECT_EQ(view.Caret(), k.caret) << "key " << i;
    EXPECT_EQ(view.Selection().start, k.start) << "key " << i;
    EXPECT_EQ(view.Selection().length, k.length) << "key " << i;
    EXPECT_EQ(view.TopLine(), k.top) << "key " << i;
    ++i;
  }
  // A click past the end takes the last byte; an empty file has nothing to select.
  view.SetCaret(0x1000, false);
  EXPECT_EQ(view.Caret(), 0x34u);
  HexViewModel empty(0);
  // There is no last byte to go to here, and size - 1 would wrap round. This is also the one case
  // where the selection is shorter than a byte.
  empty.Move(Step::kFileEnd, true);
  EXPECT_EQ(empty.Selection().length, 0u);
  EXPECT_EQ(empty.Lines(), 0u);
}

TEST(HexViewModel, SelectsARangeWithItsFirstLineAtTheTop) {
  HexViewModel view(0x1000);
  view.SetPageLines(16);
  view.Select({0x456, 0x20});
  EXPECT_EQ(view.Caret(), 0x456u);
  EXPECT_EQ(view.Selection().start, 0x456u);
  EXPECT_EQ(view.Selection().length, 0x20u);
  EXPECT_EQ(view.TopLine(), 0x45u);
  // Near the end the last page is a full one; a range past the end is cut to it.
  view.Select({0xFF0, 0x100});
  EXPECT_EQ(view.TopLine(), 0x100u - 16);
  EXPECT_EQ(view.Selection().length, 0x10u);
  // A range without bytes still selects the byte at its start, so the caret is never outside the
  // selection.
  view.Select({0x10, 0});
  EXPECT_EQ(view.Selection().length, 1u);
  // A taller window keeps the top where it can.
  view.SetPageLines(0x200);
  EXPECT_EQ(view.TopLine(), 0u);
}

// The bar's positions are the lines while they fit in it, and scaled past that, its ends
// the file's.
TEST(HexViewModel, TheScrollBarReachesBothEndsOfAnyFile) {
  // The first two files have 0x100 and 2^28 lines and use the bar line for line; the third has
  // 2^40 and must be scaled.
  const struct {
    uint64_t size;
    bool scaled;
  } files[] = {{0x1000, false}, {uint64_t{4} << 30, false}, {uint64_t{1} << 44, true}};
  for (const auto& f : files) {
    HexViewModel view(f.size);
    view.SetPageLines(40);
    const uint64_t last = view.LastTopLine();
    EXPECT_EQ(view.ScrollMax(), f.scaled ? kHexScrollLimit : last) << f.size;
    view.ScrollToPosition(view.ScrollMax());
    EXPECT_EQ(view.TopLine(), last) << f.size;
    EXPECT_EQ(view.ScrollPosition(), view.ScrollMax()) << f.size;
    // On a scaled bar one position stands for last / kHexScrollLimit lines, so the middle can be
    // off by that much, and by one more for the halving of whole numbers.
    view.ScrollToPosition(view.ScrollMax() / 2);
    EXPECT_NEAR(static_cast<double>(view.TopLine()), static_cast<double>(last) / 2,
                static_cast<double>(last) / kHexScrollLimit + 1)
        << f.size;
    view.ScrollBy(-5);
    // INT64_MIN has no positive counterpart and INT64_MAX added to a top line could overflow, so
    // the steps have to be limited without negating or adding them blindly.
    view.ScrollBy(INT64_MIN);
    EXPECT_EQ(view.TopLine(), 0u) << f.size;
    EXPECT_EQ(view.ScrollPosition(), 0u) << f.size;
    view.ScrollBy(INT64_MAX);
    EXPECT_EQ(view.TopLine(), last) << f.size;
  }
}

// .text at RVA 0x1000 (file 0x400), .data at 0x2000 (file 0x600), then 0x100 bytes of
// overlay; the import directory in .text.
std::vector<uint8_t> TwoSections(bool wide) {
  PeBuilder pe = wide ? PeBuilder::Pe32Plus(0x400) : PeBuilder(0x400);
  if (wide) {
    // A base above 4 GiB makes the upper half of a VA count: 180002004 is found in this image and
    // 10002004 is not.
    pe.SetImageBase64(0x0000000180000000);
  } else {
    pe.SetImageBase(0x10000000);
  }
  pe.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
  // Only 0x200 of the 0x1000 virtual bytes are in the file, so RVA 0x3000 is the first one past
  // the section.
  pe.AddSection(".data", 0x1000, 0x2000, 0x200, 0x600);
  pe.SetDirectory(kDirectoryImport, 0x1010, 0x28);
  pe.Resize(0x900);
  return pe.Bytes();
}

TEST(HexView, TheStatusLineNamesTheInnermostStructureWithTheAddressesOfTheByte) {
  // The gap at 0x1C8 begins after the NT headers at 0x80 (0xF8 bytes) and two section headers of
  // 40 bytes, and runs to 0x400. VAs take 8 digits in a PE32 image and 16 in a PE32+ one. Offset
  // 0x900 is just past the last byte, so no structure is named for it.
  const struct {
    bool wide;
    uint64_t offset;
    const char* text;
  } cases[] = {
      {false, 0x0,
       "偏移 00000000  RVA 00000000  VA 10000000  IMAGE_DOS_HEADER  起始 00000000  大小 00000040"},
      {false, 0x300,
       "偏移 00000300  RVA 00000300  VA 10000300  未使用  起始 000001C8  大小 00000238"},
      {false, 0x41F,
       "偏移 0000041F  RVA 0000101F  VA 1000101F  导入表  起始 00000410  大小 00000028"},
      {false, 0x438,
       "偏移 00000438  RVA 00001038  VA 10001038  区段 .text  起始 00000400  大小 00000200"},
      {false, 0x8FF, "偏移 000008FF  RVA 无  VA 无  附加数据  起始 00000800  大小 00000100"},
      {true, 0x601,
       "偏移 00000601  RVA 00002001  VA 0000000180002001  区段 .data  起始 00000600  大小 "
       "00000200"},
      {false, 0x900, "偏移 00000900  RVA 无  VA 无"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = TwoSections(c.wide);
    MemoryReader reader(bytes);
    ImageContext image(reader);
    const FileMap map = BuildFileMap(image);
    EXPECT_EQ(ToUtf8(CaretStatusText(map, image.Map(), c.offset)), c.text) << std::hex << c.offset;
  }
  // The size is written in hex and again in decimal: 0x200 is 512 bytes, 0x14 is 20.
  EXPECT_EQ(ToUtf8(SelectionText({0x400, 0x200}, u"")),
            "选中  起始 00000400  大小 00000200 (512 字节)");
  EXPECT_EQ(ToUtf8(SelectionText({0x410, 0x14}, u"导入描述符 A.dll")),
            "导入描述符 A.dll  起始 00000410  大小 00000014 (20 字节)");
}

// Translated as the calculator translates them; what no section holds, or what lies past
// the end of the file, leads nowhere.
TEST(HexView, GoToTranslatesAsTheCalculatorDoes) {
  // Typed text is hex, with or without a prefix and surrounding spaces. FFFF10001010 is cut to
  // 10001010, less the base 10000000 is RVA 1010, which .text keeps at 0x410.
  const struct {
    bool wide;
    AddressKind kind;
    const char16_t* typed;
    std::optional<uint64_t> offset;
  } cases[] = {
      {false, AddressKind::kOffset, u"8ff", 0x8FF},
      {false, AddressKind::kOffset, u"900", std::nullopt},
      {false, AddressKind::kRva, u"1010", 0x410},
      {false, AddressKind::kRva, u" 0x2004 ", 0x604},
      {false, AddressKind::kRva, u"3000", std::nullopt},
      {false, AddressKind::kRva, u"100", 0x100},  // the headers map to themselves
      {false, AddressKind::kVa, u"10001010", 0x410},
      {false, AddressKind::kVa, u"FFFF10001010", 0x410},  // a PE32 VA by its low 32 bits
      {true, AddressKind::kVa, u"180002004", 0x604},
      {true, AddressKind::kVa, u"10002004", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = TwoSections(c.wide);
    MemoryReader reader(bytes);
    ImageContext image(reader);
    const std::optional<uint64_t> typed = ParseGoToText(c.typed);
    ASSERT_TRUE(typed) << ToUtf8(c.typed);
    EXPECT_EQ(GoToOffset(image.Map(), c.kind, *typed, bytes.size()), c.offset) << ToUtf8(c.typed);
  }
  // Text is refused whole and not read up to its first bad character; seventeen digits are more
  // than 64 bits hold.
  for (const char16_t* text : {u"", u"0x", u"12g", u"1 2", u"12345678901234567", u"-1"})
    EXPECT_FALSE(ParseGoToText(text)) << ToUtf8(text);
  // Sixteen digits fill all 64 bits, and the case of the prefix and of the digits does not matter.
  EXPECT_EQ(ParseGoToText(u"0XfFfFfFfFfFfFfFfF"), UINT64_MAX);
}

TEST(HexView, TheRowsOfOtherTablesOpenAtTheirBytes) {
  PeBuilder pe(0x400);
  pe.AddSection(".text", 0x200, 0x1000, 0x200, 0x400);
  pe.AddSection(".idata", 0x400, 0x2000, 0x400, 0x600);
  const test::ImportLayout imports = pe.LayoutImports(
      1, 0,
      {{"A.dll", {test::ImportThunk::ByName(1, "F"), test::ImportThunk::ByOrdinal(7)}},
       {"B.dll", {test::ImportThunk::ByOrdinal(9)}}});
  // The ordinal base is 5 and there are no names, so the function at index 2 is the ordinal 0007
  // expected below. The exports start 0x300 into .idata, behind the imports.
  test::ExportSpec spec{"B.dll", 0, 5, {0x1000, 0x1010, 0x1020}, {}};
  const test::ExportLayout exports = pe.LayoutExports(1, 0x300, spec);
  pe.Resize(0xA00);
  MemoryReader reader(pe.Bytes());
  ImageContext image(reader);
  // Right for addresses in .idata only: RVA 0x2000 is file offset 0x600.
  const auto offset_of = [](uint32_t rva) { return uint64_t{rva} - 0x2000 + 0x600; };
  // The second descriptor lies 20 bytes into its table. A.dll's array is two thunks and the zero
  // that ends it, 3 * 4 bytes. The export at index 2 lies 2 * 4 bytes into the function table.
  const struct {
    const char* what;
    std::optional<ByteTarget> target;
    uint64_t offset, length;
    const char* name;
  } cases[] = {
      {"section 1", SectionBytes(image, 1), 0x600, 0x400, "区段 .idata"},
      {"descriptor 1", ImportDescriptorBytes(image, 1), offset_of(imports.descriptors_rva) + 20, 20,
       "导入描述符 B.dll"},
      {"thunks 0", ImportThunkArrayBytes(image, 0), offset_of(imports.original_first_thunk_rva[0]),
       12, "thunk 数组 A.dll"},
      {"export 2", ExportAddressBytes(image, 2), offset_of(exports.functions_rva) + 8, 4,
       "导出地址表项 序号 0007"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.target.has_value()) << c.what;
    EXPECT_EQ(c.target->offset, c.offset) << c.what;
    EXPECT_EQ(c.target->length, c.length) << c.what;
    EXPECT_EQ(ToUtf8(c.target->name), c.name) << c.what;
  }
  // Rows that are not there: past the table, the terminator, past the functions.
  EXPECT_FALSE(SectionBytes(image, 2));
  EXPECT_FALSE(ImportDescriptorBytes(image, 2));
  EXPECT_FALSE(ExportAddressBytes(image, 3));
}

TEST(HexLines, AreXxdsLinesAtAnyOffsetAndLength) {
  // The bytes sit on the edges of what is printed as text: 0x20 and 0x7E appear as themselves,
  // 0x7F and 0xFF as dots. An offset has at least eight digits and grows past that, which moves
  // its line one column right.
  const uint8_t bytes[] = {0x4D, 0x5A, 0x00, 0x7F, 0x20, 0x7E, 0xFF, 'A'};
  std::string out;
  AppendHexLine(out, 0x3C, bytes, sizeof bytes);
  AppendHexLine(out, 0x100000008, bytes, 1);
  EXPECT_EQ(out,
            "0000003c: 4d 5a 00 7f 20 7e ff 41                          MZ.. ~.A\n"
            "100000008: 4d                                               M\n");
}

}  // namespace
}  // namespace orv
