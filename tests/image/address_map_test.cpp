#include "image/address_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "image/address_conversion.h"
#include "image/file_reader.h"
#include "image/hex.h"
#include "image/mapped_reader.h"
#include "image/text.h"
#include "tests/support/address_cases.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::PeBuilder;

enum class Op { kOffsetToVa, kOffsetToRva, kVaToOffset, kRvaToOffset, kDescribe };

const char* OpName(Op op) {
  switch (op) {
    case Op::kOffsetToVa:
      return "OffsetToVa";
    case Op::kOffsetToRva:
      return "OffsetToRva";
    case Op::kVaToOffset:
      return "VaToOffset";
    case Op::kRvaToOffset:
      return "RvaToOffset";
    case Op::kDescribe:
      return "DescribeLocation";
  }
  return "?";
}

// Asks `map` one question; numbers come back as "%08X" (a VA of a PE32+ image as
// "%016llX") so that every case compares text. Only a VA is given all 64 bits.
// A failed translation adds one to `notices`, as the windows would tell it once.
std::string Ask(AddressMap& map, Op op, uint64_t in, int& notices) {
  const auto in32 = static_cast<uint32_t>(in);
  auto text = [&notices](const Translated<uint32_t>& translated) {
    if (!translated.found) ++notices;
    return ToUtf8(Hex8(translated.value));
  };
  switch (op) {
    case Op::kOffsetToVa: {
      const Translated<uint64_t> va = map.OffsetToVa(in32);
      if (!va.found) ++notices;
      return ToUtf8(map.Format() == ImageFormat::kPe32Plus ? Hex16(va.value)
                                                           : Hex8(static_cast<uint32_t>(va.value)));
    }
    case Op::kOffsetToRva:
      return text(map.OffsetToRva(in32));
    case Op::kVaToOffset:
      return text(map.VaToOffset(in));
    case Op::kRvaToOffset:
      return text(map.RvaToOffset(in32));
    case Op::kDescribe:
      return ToUtf8(map.DescribeLocation(in32));
  }
  return {};
}

// The images the cases run on.
enum class Image {
  kThreeSections,    // e_lfanew 0x80, .text/.rdata/.data, image base 0x10000000
  kEdges,            // empty raw and virtual sizes, overlaps
  kWrapping,         // ranges whose upper bound wraps past 2^32
  kLowLfanew,        // e_lfanew 0x20, inside the DOS header
  kNoSections,       // an all-zero first header
  kEndlessTable,     // a table that runs into the end of the file
  kPe32Plus,         // the three sections in a PE32+ image, image base 0x140000000
  kPe32PlusTop,      // PE32+ whose image base + 0x1000 wraps past 2^64 to 0
  kShortOptional,    // an optional header of six directories (0x90 bytes), table at 0x128
  kShortOptional64,  // the same in PE32+ (0xA0 bytes), table at 0x138
  kCountedNone,      // NumberOfSections 0, a header's bytes after the optional header
  kRawPointerOne,    // FileAlignment 0x200 and a PointerToRawData of 1
  kOutOfOrder,       // the first header's raw data lies after the second's
};

struct Built {
  std::vector<uint8_t> bytes;
  uint64_t image_base;
};

Built Build(Image image) {
  PeBuilder b(0x3000);
  switch (image) {
    case Image::kThreeSections:
      b.AddSection(".text", 0x1A2C, 0x1000, 0x1C00, 0x0400);
      b.AddSection(".rdata", 0x0800, 0x3000, 0x0800, 0x2000);
      b.AddSection(".data", 0x1300, 0x4000, 0x0200, 0x2800);
      return {b.Bytes(), 0x10000000};
    case Image::kEdges:
      b.AddSection("first", 0x100, 0x1000, 0x200, 0x400);
      b.AddSection("noraw", 0x500, 0x2000, 0, 0x600);       // SizeOfRawData 0
      b.AddSection("novirt", 0, 0x3000, 0x200, 0x800);      // VirtualSize 0
      b.AddSection("shadow", 0x400, 0x1000, 0x400, 0x400);  // over "first", longer
      b.AddSection("12345678", 0x100, 0x5000, 0x100, 0xA00);
      return {b.Bytes(), 0x00400000};
    case Image::kWrapping:
      b.AddSection("low", 0x100, 0x1000, 0x200, 0x400);
      b.AddSection("rawwrap", 0x100, 0x2000, 0x200, 0xFFFFFF00);
      b.AddSection("virtwrap", 0x200, 0xFFFFFF00, 0x1100, 0x800);  // VA bound wraps to 0
      return {b.Bytes(), 0xFFFFF000};                              // base + 0x1000 wraps to 0
    case Image::kLowLfanew:
      b.SetLfanew(0x20);
      b.WriteNtDefaults();
      b.AddSection(".text", 0x200, 0x1000, 0x200, 0x200);
      return {b.Bytes(), 0x00400000};
    case Image::kNoSections:
      return {b.Bytes(), 0x00400000};
    case Image::kEndlessTable: {
      PeBuilder e(0);
      e.AddSection(".text", 0x200, 0x1000, 0x200, 0x200);
      e.AddSection(".data", 0x200, 0x2000, 0x200, 0x400);
      e.Resize(e.SectionHeaderOffset(2));  // no all-zero header: the file ends here
      return {e.Bytes(), 0x00400000};
    }
    case Image::kShortOptional:
    case Image::kShortOptional64: {
      const bool pe32 = image == Image::kShortOptional;
      PeBuilder p = pe32 ? PeBuilder(0x3000) : PeBuilder::Pe32Plus(0x3000);
      // Six directories: 96 + 48 bytes in PE32, 112 + 48 in PE32+.
      p.SetNtU16(test::kNtSizeOfOptionalHeader, pe32 ? 0x90 : 0xA0);
      p.SetNtU32(test::kNtFileAlignment, 0x200);
      p.AddSection(".text", 0x0800, 0x1000, 0x0800, 0x0400);
      p.AddSection(".data", 0x0200, 0x2000, 0x0200, 0x0C00);
      return {p.Bytes(), pe32 ? uint64_t{0x10000000} : uint64_t{0x0000000140000000}};
    }
    case Image::kCountedNone:
      b.AddSection(".text", 0x1A2C, 0x1000, 0x1C00, 0x0400);
      b.SetNtU16(test::kNtNumberOfSections, 0);
      return {b.Bytes(), 0x00400000};
    case Image::kRawPointerOne:
      b.SetNtU32(test::kNtFileAlignment, 0x200);
      b.AddSection("UPX0", 0x1000, 0x1000, 0x0200, 0x0001);
      b.AddSection("UPX1", 0x1000, 0x2000, 0x0400, 0x0201);
      return {b.Bytes(), 0x00400000};
    case Image::kOutOfOrder:
      b.SetNtU32(test::kNtFileAlignment, 0x200);
      b.AddSection(".text", 0x1000, 0x1000, 0x0400, 0x1000);
      b.AddSection(".idata", 0x1000, 0x5000, 0x0400, 0x0400);
      return {b.Bytes(), 0x00400000};
    case Image::kPe32Plus:
    case Image::kPe32PlusTop: {
      PeBuilder p = PeBuilder::Pe32Plus(0x3000);
      p.AddSection(".text", 0x1A2C, 0x1000, 0x1C00, 0x0400);
      p.AddSection(".rdata", 0x0800, 0x3000, 0x0800, 0x2000);
      p.AddSection(".data", 0x1300, 0x4000, 0x0200, 0x2800);
      return {p.Bytes(), image == Image::kPe32Plus ? 0x0000000140000000 : 0xFFFFFFFFFFFFF000};
    }
  }
  return {};
}

struct Case {
  Image image;
  Op op;
  uint64_t in;
  const char* out;  // "%08X" of the number, or the location text
  int notices;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << OpName(c.op) << "(" << ToUtf8(Hex16(c.in)) << ") on image " << static_cast<int>(c.image);
}

const Case kCases[] = {
    // The worked table: e_lfanew 0x80, so the section table starts at 0x178.
    {Image::kThreeSections, Op::kOffsetToVa, 0x100, "10000100", 0},
    {Image::kThreeSections, Op::kOffsetToVa, 0x200, "10000200", 0},
    {Image::kThreeSections, Op::kOffsetToVa, 0x450, "10001050", 0},
    {Image::kThreeSections, Op::kOffsetToVa, 0x2850, "10004050", 0},
    {Image::kThreeSections, Op::kOffsetToVa, 0x3000, "00000000", 1},
    {Image::kThreeSections, Op::kOffsetToRva, 0x450, "00001050", 0},
    {Image::kThreeSections, Op::kOffsetToRva, 0x3000, "F0000000", 1},
    {Image::kThreeSections, Op::kVaToOffset, 0x10000100, "00000100", 0},
    {Image::kThreeSections, Op::kVaToOffset, 0x10000800, "00000800", 0},
    {Image::kThreeSections, Op::kVaToOffset, 0x10001050, "00000450", 0},
    {Image::kThreeSections, Op::kVaToOffset, 0x10002B00, "00001F00", 0},
    {Image::kThreeSections, Op::kVaToOffset, 0x10004300, "00000000", 1},
    {Image::kThreeSections, Op::kVaToOffset, 0x0FF00000, "00000000", 1},
    {Image::kThreeSections, Op::kRvaToOffset, 0, "00000000", 0},
    {Image::kThreeSections, Op::kRvaToOffset, 0x1050, "00000450", 0},
    {Image::kThreeSections, Op::kDescribe, 0x10, "IMAGE_DOS_HEADER", 0},
    {Image::kThreeSections, Op::kDescribe, 0x40, "Dos Stub", 0},
    {Image::kThreeSections, Op::kDescribe, 0x177, "IMAGE_NT_HEADERS", 0},
    {Image::kThreeSections, Op::kDescribe, 0x178, "无法定位地址", 0},
    {Image::kThreeSections, Op::kDescribe, 0x1050, ".text", 0},
    {Image::kThreeSections, Op::kDescribe, 0x2B00, "无法定位地址", 0},
    {Image::kThreeSections, Op::kDescribe, 0x4300, ".data", 0},
    {Image::kThreeSections, Op::kDescribe, 0xF0000000, "无法定位地址", 0},
    // Bounds: the lower is inside, the upper outside.
    {Image::kThreeSections, Op::kOffsetToVa, 0x177, "10000177", 0},  // just below the table
    {Image::kThreeSections, Op::kOffsetToVa, 0x3FF, "100003FF", 0},  // just below .text
    {Image::kThreeSections, Op::kOffsetToVa, 0x400, "10001000", 0},
    {Image::kThreeSections, Op::kOffsetToVa, 0x1FFF, "10002BFF", 0},
    {Image::kThreeSections, Op::kOffsetToVa, 0x2000, "10003000", 0},  // .rdata starts there
    {Image::kThreeSections, Op::kOffsetToVa, 0x29FF, "100041FF", 0},
    {Image::kThreeSections, Op::kOffsetToVa, 0x2A00, "00000000", 1},
    {Image::kThreeSections, Op::kRvaToOffset, 0xFFF, "00000FFF", 0},  // below the first section
    {Image::kThreeSections, Op::kRvaToOffset, 0x1000, "00000400", 0},
    {Image::kThreeSections, Op::kRvaToOffset, 0x2BFF, "00001FFF", 0},
    {Image::kThreeSections, Op::kRvaToOffset, 0x2C00, "00000000", 1},
    {Image::kThreeSections, Op::kRvaToOffset, 0x41FF, "000029FF", 0},
    {Image::kThreeSections, Op::kRvaToOffset, 0x4200, "00000000", 1},
    {Image::kThreeSections, Op::kDescribe, 0x3F, "IMAGE_DOS_HEADER", 0},
    {Image::kThreeSections, Op::kDescribe, 0x7F, "Dos Stub", 0},
    {Image::kThreeSections, Op::kDescribe, 0x80, "IMAGE_NT_HEADERS", 0},
    {Image::kThreeSections, Op::kDescribe, 0x1000, ".text", 0},
    {Image::kThreeSections, Op::kDescribe, 0x2A2B, ".text", 0},
    {Image::kThreeSections, Op::kDescribe, 0x2A2C, "无法定位地址", 0},
    {Image::kThreeSections, Op::kDescribe, 0x52FF, ".data", 0},
    {Image::kThreeSections, Op::kDescribe, 0x5300, "无法定位地址", 0},

    // SizeOfRawData 0 holds nothing for the conversions, but VirtualSize still names it.
    {Image::kEdges, Op::kRvaToOffset, 0x2000, "00000000", 1},
    {Image::kEdges, Op::kDescribe, 0x2000, "noraw", 0},
    // VirtualSize 0 is never named, but converts by SizeOfRawData.
    {Image::kEdges, Op::kDescribe, 0x3000, "无法定位地址", 0},
    {Image::kEdges, Op::kRvaToOffset, 0x3010, "00000810", 0},
    {Image::kEdges, Op::kOffsetToRva, 0x810, "00003010", 0},
    // Overlaps: the earlier header wins where both hold; the later one beyond.
    {Image::kEdges, Op::kRvaToOffset, 0x1010, "00000410", 0},
    {Image::kEdges, Op::kRvaToOffset, 0x1210, "00000610", 0},
    {Image::kEdges, Op::kDescribe, 0x10FF, "first", 0},
    {Image::kEdges, Op::kDescribe, 0x1100, "shadow", 0},
    {Image::kEdges, Op::kOffsetToRva, 0x5FF, "000011FF", 0},
    {Image::kEdges, Op::kOffsetToRva, 0x600, "00001200", 0},
    {Image::kEdges, Op::kDescribe, 0x5000, "12345678", 0},  // eight bytes, no terminator
    {Image::kEdges, Op::kVaToOffset, 0x00405050, "00000A50", 0},

    // Wrap-around: base + VirtualAddress wraps to 0 and still holds; a range whose upper
    // bound wraps holds nothing.
    {Image::kWrapping, Op::kVaToOffset, 0x00000100, "00000500", 0},
    {Image::kWrapping, Op::kRvaToOffset, 0x1100, "00000500", 0},
    {Image::kWrapping, Op::kOffsetToVa, 0x500, "00000100", 0},
    {Image::kWrapping, Op::kOffsetToVa, 0xFFFFFF80, "00000000", 1},
    {Image::kWrapping, Op::kOffsetToRva, 0xFFFFFF80, "00001000", 1},  // 0 - 0xFFFFF000
    {Image::kWrapping, Op::kRvaToOffset, 0xFFFFFF80, "00000000", 1},
    {Image::kWrapping, Op::kDescribe, 0xFFFFFF80, "无法定位地址", 0},
    {Image::kWrapping, Op::kVaToOffset, 0xFFFFF100, "00000100", 0},  // RVA 0x100

    // e_lfanew below 64: "Dos Stub" is never given.
    {Image::kLowLfanew, Op::kDescribe, 0x3F, "IMAGE_DOS_HEADER", 0},
    {Image::kLowLfanew, Op::kDescribe, 0x40, "IMAGE_NT_HEADERS", 0},
    {Image::kLowLfanew, Op::kDescribe, 0x117, "IMAGE_NT_HEADERS", 0},
    {Image::kLowLfanew, Op::kDescribe, 0x118, "无法定位地址", 0},
    {Image::kLowLfanew, Op::kOffsetToVa, 0x117, "00400117", 0},
    {Image::kLowLfanew, Op::kOffsetToVa, 0x1FF, "004001FF", 0},
    {Image::kLowLfanew, Op::kOffsetToVa, 0x200, "00401000", 0},

    // No sections: the header area still maps to itself, the rest is out of range.
    {Image::kNoSections, Op::kRvaToOffset, 0x177, "00000177", 0},
    {Image::kNoSections, Op::kRvaToOffset, 0x178, "00000000", 1},
    {Image::kNoSections, Op::kOffsetToVa, 0x178, "00000000", 1},
    {Image::kNoSections, Op::kOffsetToRva, 0x178, "FFC00000", 1},
    {Image::kNoSections, Op::kDescribe, 0x178, "无法定位地址", 0},

    // A table cut off by the end of the file ends there.
    {Image::kEndlessTable, Op::kRvaToOffset, 0x2010, "00000410", 0},
    {Image::kEndlessTable, Op::kRvaToOffset, 0x3000, "00000000", 1},
    {Image::kEndlessTable, Op::kDescribe, 0x2010, ".data", 0},
    {Image::kEndlessTable, Op::kDescribe, 0x3000, "无法定位地址", 0},

    // PE32+: the same table behind the longer headers (section table at 0x188), and a
    // 64-bit VA. An RVA of 2^32 or more lies in no section, so a VA that is right only
    // in its low 32 bits is out of range.
    {Image::kPe32Plus, Op::kOffsetToVa, 0x100, "0000000140000100", 0},
    {Image::kPe32Plus, Op::kOffsetToVa, 0x450, "0000000140001050", 0},
    {Image::kPe32Plus, Op::kOffsetToVa, 0x2850, "0000000140004050", 0},
    {Image::kPe32Plus, Op::kOffsetToVa, 0x3000, "0000000000000000", 1},
    {Image::kPe32Plus, Op::kOffsetToRva, 0x450, "00001050", 0},
    {Image::kPe32Plus, Op::kOffsetToRva, 0x3000, "C0000000", 1},  // 0 - 0x140000000
    {Image::kPe32Plus, Op::kVaToOffset, 0x140000100, "00000100", 0},
    {Image::kPe32Plus, Op::kVaToOffset, 0x140000800, "00000800", 0},
    {Image::kPe32Plus, Op::kVaToOffset, 0x140001050, "00000450", 0},
    {Image::kPe32Plus, Op::kVaToOffset, 0x140002B00, "00001F00", 0},
    {Image::kPe32Plus, Op::kVaToOffset, 0x140004300, "00000000", 1},
    {Image::kPe32Plus, Op::kVaToOffset, 0x040001050, "00000000", 1},  // below the base
    {Image::kPe32Plus, Op::kVaToOffset, 0x13FFFFFFF, "00000000", 1},  // just below it
    {Image::kPe32Plus, Op::kVaToOffset, 0x240001050, "00000000", 1},  // RVA 0x100001050
    {Image::kPe32Plus, Op::kVaToOffset, 0x1140001050, "00000000", 1},
    {Image::kPe32Plus, Op::kRvaToOffset, 0x1050, "00000450", 0},
    {Image::kPe32Plus, Op::kRvaToOffset, 0x187, "00000187", 0},
    {Image::kPe32Plus, Op::kRvaToOffset, 0xFFFFFFFF, "00000000", 1},
    {Image::kPe32Plus, Op::kDescribe, 0x187, "IMAGE_NT_HEADERS", 0},
    {Image::kPe32Plus, Op::kDescribe, 0x188, "无法定位地址", 0},
    {Image::kPe32Plus, Op::kDescribe, 0x4300, ".data", 0},
    {Image::kPe32PlusTop, Op::kOffsetToVa, 0x450, "0000000000000050", 0},
    {Image::kPe32PlusTop, Op::kOffsetToVa, 0x100, "FFFFFFFFFFFFF100", 0},
    {Image::kPe32PlusTop, Op::kVaToOffset, 0x50, "00000450", 0},  // RVA 0x1050
    {Image::kPe32PlusTop, Op::kVaToOffset, 0xFFFFFFFFFFFFF100, "00000100", 0},
    {Image::kPe32PlusTop, Op::kRvaToOffset, 0x3010, "00002010", 0},

    // The table right after an optional header of six directories: the headers end at
    // 0x128, in PE32+ at 0x138.
    {Image::kShortOptional, Op::kRvaToOffset, 0x1050, "00000450", 0},
    {Image::kShortOptional, Op::kOffsetToVa, 0xC10, "10002010", 0},
    {Image::kShortOptional, Op::kDescribe, 0x127, "IMAGE_NT_HEADERS", 0},
    {Image::kShortOptional, Op::kDescribe, 0x128, "无法定位地址", 0},
    {Image::kShortOptional, Op::kDescribe, 0x2010, ".data", 0},
    {Image::kShortOptional64, Op::kRvaToOffset, 0x2010, "00000C10", 0},
    {Image::kShortOptional64, Op::kOffsetToVa, 0x450, "0000000140001050", 0},
    {Image::kShortOptional64, Op::kDescribe, 0x1050, ".text", 0},
    {Image::kShortOptional64, Op::kDescribe, 0x137, "IMAGE_NT_HEADERS", 0},
    {Image::kShortOptional64, Op::kDescribe, 0x138, "无法定位地址", 0},

    // NumberOfSections 0: the header's bytes are no section, only the headers translate.
    {Image::kCountedNone, Op::kRvaToOffset, 0x177, "00000177", 0},
    {Image::kCountedNone, Op::kRvaToOffset, 0x1050, "00000000", 1},
    {Image::kCountedNone, Op::kOffsetToVa, 0x450, "00000000", 1},
    {Image::kCountedNone, Op::kDescribe, 0x1050, "无法定位地址", 0},

    // A raw pointer counts in units of 0x200: 1 is 0, 0x201 is 0x200.
    {Image::kRawPointerOne, Op::kRvaToOffset, 0x1000, "00000000", 0},
    {Image::kRawPointerOne, Op::kRvaToOffset, 0x1050, "00000050", 0},
    {Image::kRawPointerOne, Op::kRvaToOffset, 0x2010, "00000210", 0},
    {Image::kRawPointerOne, Op::kOffsetToRva, 0x210, "00002010", 0},
    {Image::kRawPointerOne, Op::kOffsetToRva, 0x5FF, "000023FF", 0},
    {Image::kRawPointerOne, Op::kOffsetToRva, 0x600, "FFC00000", 1},

    // Sections out of file order: an offset below the first header's raw data but inside
    // a later section's is that section's; one that no section holds is its own RVA.
    {Image::kOutOfOrder, Op::kOffsetToRva, 0x644, "00005244", 0},
    {Image::kOutOfOrder, Op::kOffsetToRva, 0x300, "00000300", 0},
    {Image::kOutOfOrder, Op::kOffsetToRva, 0x900, "00000900", 0},
    {Image::kOutOfOrder, Op::kOffsetToRva, 0x1010, "00001010", 0},
    {Image::kOutOfOrder, Op::kOffsetToRva, 0x1400, "FFC00000", 1},
    {Image::kOutOfOrder, Op::kRvaToOffset, 0x5244, "00000644", 0},
};

class AddressMapCaseTest : public ::testing::TestWithParam<Case> {};

TEST_P(AddressMapCaseTest, GivesTheResultAndItsNotices) {
  const Case& c = GetParam();
  Built image = Build(c.image);
  MemoryReader reader(image.bytes);
  int notices = 0;
  AddressMap map(reader, image.image_base);
  EXPECT_EQ(Ask(map, c.op, c.in, notices), c.out);
  EXPECT_EQ(notices, c.notices);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressMapCaseTest, ::testing::ValuesIn(kCases));

// One map answers many questions; a failed one must leave nothing behind for the next,
// whichever kind of question came first.
TEST(AddressMapTest, OneMapAnswersEveryCaseInTurn) {
  for (Image image : {Image::kThreeSections, Image::kEdges, Image::kWrapping, Image::kLowLfanew,
                      Image::kNoSections, Image::kEndlessTable, Image::kPe32Plus,
                      Image::kPe32PlusTop, Image::kShortOptional, Image::kShortOptional64,
                      Image::kCountedNone, Image::kRawPointerOne, Image::kOutOfOrder}) {
    Built built = Build(image);
    MemoryReader reader(built.bytes);
    int notices = 0;
    AddressMap map(reader, built.image_base);
    for (int pass = 0; pass < 2; ++pass) {
      for (const Case& c : kCases) {
        if (c.image != image) continue;
        int before = notices;
        EXPECT_EQ(Ask(map, c.op, c.in, notices), c.out)
            << OpName(c.op) << " " << ToUtf8(Hex16(c.in));
        EXPECT_EQ(notices - before, c.notices) << OpName(c.op) << " " << ToUtf8(Hex16(c.in));
      }
    }
  }
}

// The shared cases, typed as the calculator reads them: a PE32 VA keeps its last eight
// digits, a PE32+ VA its last sixteen and shows them all; RVAs and offsets keep eight.
TEST(AddressConversionTest, TypedTextsAsEachLayoutReadsThem) {
  for (const test::AddressCase& c : test::AddressCases()) {
    const std::vector<uint8_t> image = test::CaseImageBytes(c.image);
    MemoryReader reader(image);
    AddressMap map(reader, test::CaseImageBase(c.image));
    const AddressConversion result =
        ConvertAddress(map, c.kind, ParseHexLenient64(FromUtf8(c.typed)));
    const std::string what = ::testing::PrintToString(c);
    EXPECT_EQ(ToUtf8(result.VaText()), c.va) << what;
    EXPECT_EQ(ToUtf8(Hex8(result.rva)), c.rva) << what;
    EXPECT_EQ(ToUtf8(Hex8(result.offset)), c.offset) << what;
    EXPECT_EQ(ToUtf8(result.location), c.location) << what;
    EXPECT_EQ(result.failed_translations, c.notices) << what;
  }
}

// The plain algorithm: read the headers and walk the table from its start, 40 bytes at a
// time, for every single question. The table lies right after the optional header and
// holds NumberOfSections headers, up to the first one that starts past the end of the
// file; raw pointers count in units of 0x200 once FileAlignment is that large.
class ReferenceMap {
 public:
  ReferenceMap(const std::vector<uint8_t>& bytes, uint32_t image_base)
      : bytes_(bytes), base_(image_base) {}

  uint32_t OffsetToVa(uint32_t o, int& notices) const {
    const std::vector<Header> headers = Headers();
    for (const Header& h : headers) {
      if (h.raw_pointer <= o && o < uint64_t{h.raw_pointer} + h.raw_size &&
          h.raw_pointer + h.raw_size >= h.raw_pointer) {
        return o - h.raw_pointer + h.virtual_address + base_;
      }
    }
    const uint32_t first_raw = headers.empty() ? 0 : headers[0].raw_pointer;
    if (o < Table() || o < first_raw) return o + base_;
    ++notices;
    return 0;
  }

  uint32_t VaToOffset(uint32_t v, int& notices) const {
    const std::vector<Header> headers = Headers();
    const uint32_t r = v - base_;
    if (r < Table()) return r;
    if (!headers.empty() && r < headers[0].virtual_address) return r;
    for (const Header& h : headers) {
      const uint32_t lo = base_ + h.virtual_address, hi = lo + h.raw_size;
      if (lo <= hi && v >= lo && v < hi) return v - base_ - h.virtual_address + h.raw_pointer;
    }
    ++notices;
    return 0;
  }

  std::u16string DescribeLocation(uint32_t a) const {
    const uint32_t e_lfanew = U32(60);
    if (a < 64) return u"IMAGE_DOS_HEADER";
    if (a < e_lfanew) return u"Dos Stub";
    if (a < Table()) return u"IMAGE_NT_HEADERS";
    for (const Header& h : Headers()) {
      if (h.virtual_address <= a && a < uint64_t{h.virtual_address} + h.virtual_size &&
          h.virtual_address + h.virtual_size >= h.virtual_address) {
        return h.name;
      }
    }
    return u"无法定位地址";
  }

  // Whether a section's VirtualSize holds `a`, whatever the header rules say.
  bool VirtuallyHeld(uint32_t a) const {
    for (const Header& h : Headers()) {
      if (h.virtual_address <= a && a < uint64_t{h.virtual_address} + h.virtual_size &&
          h.virtual_address + h.virtual_size >= h.virtual_address) {
        return true;
      }
    }
    return false;
  }

 private:
  struct Header {
    std::u16string name;
    uint32_t virtual_size, virtual_address, raw_size, raw_pointer;
  };

  uint8_t Byte(uint64_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
  uint32_t U16(uint64_t at) const { return Byte(at) | Byte(at + 1) << 8; }
  uint32_t U32(uint64_t at) const {
    return Byte(at) | Byte(at + 1) << 8 | Byte(at + 2) << 16 | uint32_t(Byte(at + 3)) << 24;
  }
  uint64_t Table() const { return uint64_t{U32(60)} + 24 + U16(uint64_t{U32(60)} + 20); }
  std::vector<Header> Headers() const {
    const uint64_t nt = U32(60);
    const uint32_t count = U16(nt + 6);
    const bool round = U32(nt + 60) >= 0x200;
    std::vector<Header> headers;
    for (uint64_t i = 0, at = Table(); i < count && at < bytes_.size(); ++i, at += 40) {
      Header h{{}, U32(at + 8), U32(at + 12), U32(at + 16), U32(at + 20)};
      if (round) h.raw_pointer -= h.raw_pointer % 0x200;
      for (uint64_t k = 0; k < 8 && Byte(at + k) != 0; ++k) h.name += char16_t(Byte(at + k));
      headers.push_back(h);
    }
    return headers;
  }

  const std::vector<uint8_t>& bytes_;
  uint32_t base_;
};

// Values near the boundaries that small tables make, so that bounds, overlaps and wraps
// turn up often.
uint32_t PickValue(std::mt19937& rng) {
  static const uint32_t kPool[] = {0,          0x40,       0x178,      0x200,      0x400,
                                   0x1000,     0x1200,     0x2000,     0x3000,     0x10000,
                                   0x7FFFFFFF, 0x80000000, 0xFFFFF000, 0xFFFFFF00, 0xFFFFFFFF};
  switch (rng() % 4) {
    case 0:
      return rng();
    case 1:
      return static_cast<uint32_t>(rng() % 0x4000);
    default:
      return kPool[rng() % (sizeof kPool / sizeof kPool[0])];
  }
}

// What the loader maps at `rva` by the plain walk: the file where RvaToOffset finds the
// RVA, zeros where only a section's VirtualSize holds it, else nothing.
MappedPlace::Kind ReferenceKind(const ReferenceMap& reference, uint32_t rva, uint32_t base,
                                uint32_t& offset) {
  int failed = 0;
  offset = reference.VaToOffset(rva + base, failed);
  if (failed == 0) return MappedPlace::kFile;
  return reference.VirtuallyHeld(rva) ? MappedPlace::kZeros : MappedPlace::kNone;
}

// Place agrees with the plain walk at `rva` and at the last byte of its run, where the
// offset has gone on by the run's length.
void ExpectPlace(AddressMap& map, const ReferenceMap& reference, uint32_t rva, uint32_t base) {
  const MappedPlace place = map.Place(rva);
  uint32_t offset = 0;
  EXPECT_EQ(place.kind, ReferenceKind(reference, rva, base, offset));
  if (place.kind == MappedPlace::kFile) {
    EXPECT_EQ(place.offset, offset);
  }
  ASSERT_GE(place.run, 1u);
  ASSERT_LE(rva + place.run, uint64_t{1} << 32);
  const auto last = static_cast<uint32_t>(rva + place.run - 1);
  EXPECT_EQ(ReferenceKind(reference, last, base, offset), place.kind) << "run " << place.run;
  if (place.kind == MappedPlace::kFile) {
    EXPECT_EQ(offset, static_cast<uint32_t>(place.offset + place.run - 1)) << "run " << place.run;
  }
}

TEST(AddressMapPropertyTest, AgreesWithThePlainWalkOnRandomTables) {
  std::mt19937 rng(20261222);
  for (int image = 0; image < 400; ++image) {
    PeBuilder b(0x400);
    static const uint32_t kLfanew[] = {0x80, 0x40, 0, 0x20, 0x100, 0xFFFFFF80};
    const uint32_t e_lfanew = kLfanew[rng() % 6];
    b.SetLfanew(e_lfanew);
    // Headers that overlap the DOS header's e_lfanew, or lie past 4 GiB, keep what the
    // file holds there.
    const bool writable = e_lfanew >= 0x40 && e_lfanew < 0x1000;
    if (writable) {
      b.WriteNtDefaults();
      // Optional headers shorter and longer than the format's, and either alignment rule.
      static const uint16_t kOptionalSizes[] = {224, 240, 0x90, 0, 0x200, 0xFFFF};
      b.SetNtU16(test::kNtSizeOfOptionalHeader, kOptionalSizes[rng() % 6]);
      b.SetNtU32(test::kNtFileAlignment, rng() % 2 ? 0x200 : 0x10);
    }
    // A table past 4 GiB or past the end of the file is empty.
    const uint64_t table = b.SectionHeaderOffset(0);
    const int sections = static_cast<int>(rng() % 7);
    const uint32_t base = rng() % 2 ? PickValue(rng) : 0x00400000;
    std::vector<uint32_t> probes;
    for (int s = 0; s < sections; ++s) {
      const uint64_t at = table + 40 * static_cast<uint32_t>(s);
      if (at > 0x10000) break;
      const uint32_t virtual_size = PickValue(rng);
      const uint32_t virtual_address = PickValue(rng);
      const uint32_t raw_size = PickValue(rng);
      const uint32_t raw_pointer = rng() % 4 == 0 ? PickValue(rng) | 1 : PickValue(rng);
      b.PutU8(at, static_cast<uint8_t>('a' + rng() % 26));
      b.PutU32(at + 8, virtual_size);
      b.PutU32(at + 12, virtual_address);
      b.PutU32(at + 16, raw_size);
      b.PutU32(at + 20, raw_pointer);
      // Each bound, and the values either side of it, in each kind of address.
      for (uint32_t bound :
           {raw_pointer, raw_pointer & ~0x1FFu, raw_pointer + raw_size, virtual_address,
            virtual_address + raw_size, virtual_address + virtual_size}) {
        for (uint32_t p : {bound - 1, bound, bound + 1}) {
          probes.push_back(p);
          probes.push_back(p + base);
        }
      }
    }
    // NumberOfSections that counts fewer headers than are written, or more than the file
    // holds.
    if (writable) {
      b.SetNtU16(
          test::kNtNumberOfSections,
          static_cast<uint16_t>(rng() % 3 == 0 ? rng() % 9 : static_cast<uint32_t>(sections)));
    }
    if (rng() % 4 == 0 && table < 0x10000) {
      b.Resize(static_cast<size_t>(table) + 40 * static_cast<uint32_t>(sections) - rng() % 40);
    }
    // Bytes that are no header after the table: they must never be read as one.
    if (rng() % 3 == 0 && table < 0x10000) {
      b.PutU32(static_cast<size_t>(table) + 40 * static_cast<uint32_t>(sections) + 12, 0x100);
      b.PutU32(static_cast<size_t>(table) + 40 * static_cast<uint32_t>(sections) + 16, 0x7FFFFFFF);
    }
    const std::vector<uint8_t>& bytes = b.Bytes();

    MemoryReader reader(bytes);
    int notices = 0;
    AddressMap map(reader, base);
    MappedReader mapped(reader, map);
    ReferenceMap reference(bytes, base);
    // The value of a translation, its failure counted.
    auto value = [&notices](const auto& translated) {
      if (!translated.found) ++notices;
      return translated.value;
    };

    for (int i = 0; i < 24; ++i) probes.push_back(PickValue(rng));
    probes.push_back(static_cast<uint32_t>(table - 1));
    probes.push_back(static_cast<uint32_t>(table));

    for (uint32_t p : probes) {
      SCOPED_TRACE("image " + std::to_string(image) + " base " + ToUtf8(Hex8(base)) + " address " +
                   ToUtf8(Hex8(p)));
      int expected_notices = 0;
      int before = notices;
      EXPECT_EQ(value(map.OffsetToVa(p)), reference.OffsetToVa(p, expected_notices));
      EXPECT_EQ(value(map.OffsetToRva(p)), reference.OffsetToVa(p, expected_notices) - base);
      EXPECT_EQ(value(map.VaToOffset(p)), reference.VaToOffset(p, expected_notices));
      EXPECT_EQ(value(map.RvaToOffset(p)), reference.VaToOffset(p + base, expected_notices));
      EXPECT_EQ(map.DescribeLocation(p), reference.DescribeLocation(p));
      EXPECT_EQ(notices - before, expected_notices);
      ExpectPlace(map, reference, p, base);
      // The mapped reader answers from the stretch it found last when that holds the RVA.
      for (const uint32_t rva : {p, p + 1}) {
        const Translated<uint32_t> offset = mapped.OffsetOf(rva), direct = map.RvaToOffset(rva);
        EXPECT_EQ(offset.found, direct.found) << rva;
        EXPECT_EQ(offset.value, direct.value) << rva;
      }
      if (HasFailure()) return;  // one image's failures are enough to read
    }
  }
}

}  // namespace
}  // namespace orv
