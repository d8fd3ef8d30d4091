#include "dump/convert.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dump/dump.h"
#include "image/file_reader.h"
#include "image/messages.h"
#include "image/text.h"
#include "tests/dump/json_value.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::JsonValue;
using test::PeBuilder;

struct Output {
  int status;
  std::string out;
  std::string err;
};

// e_lfanew 0x80 (so the section table starts at 0x178), image base 0x10000000, three
// sections and no section for file offset 0x3000.
std::vector<uint8_t> ThreeSectionImage() {
  PeBuilder pe(0x2A00);
  pe.SetImageBase(0x10000000);
  pe.AddSection(".text", 0x1A2C, 0x1000, 0x1C00, 0x0400);
  pe.AddSection(".rdata", 0x0800, 0x3000, 0x0800, 0x2000);
  pe.AddSection(".data", 0x1300, 0x4000, 0x0200, 0x2800);
  return pe.Bytes();
}

// `text` as the command line reads it, with the sixteen digits that a VA may have.
Output Convert(const std::vector<uint8_t>& image, AddressKind kind, const std::string& text,
               bool json) {
  MemoryReader reader(image);
  std::ostringstream out, err;
  const std::optional<HexArgument> address = ParseHexArgument(text, 16);
  EXPECT_TRUE(address.has_value()) << text;
  int status =
      ConvertInImage(reader, "image.dll", kind, address.value_or(HexArgument{}), json, out, err);
  return {status, out.str(), err.str()};
}

JsonValue Parse(const std::string& out) {
  JsonValue value;
  EXPECT_EQ(out.find('\n'), out.size() - 1) << "one object, one line: " << out;
  EXPECT_TRUE(test::ParseJson(out, value)) << out;
  return value;
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

struct AddressCase {
  AddressKind kind;
  const char* typed;
  const char* va;
  const char* rva;
  const char* offset;
  const char* location;
  uint64_t notices;
};

// What the address calculator shows for each address, with the notices it raises.
const AddressCase kAddressCases[] = {
    {AddressKind::kRva, "1050", "10001050", "00001050", "00000450", ".text", 0},
    {AddressKind::kVa, "0x10001050", "10001050", "00001050", "00000450", ".text", 0},
    {AddressKind::kOffset, "450", "10001050", "00001050", "00000450", ".text", 0},
    {AddressKind::kRva, "0", "10000000", "00000000", "00000000", "IMAGE_DOS_HEADER", 0},
    {AddressKind::kRva, "10", "10000010", "00000010", "00000010", "IMAGE_DOS_HEADER", 0},
    {AddressKind::kRva, "23456789", "33456789", "23456789", "00000000", "无法定位地址", 1},
    {AddressKind::kOffset, "3000", "00000000", "F0000000", "00003000", "无法定位地址", 2},
    {AddressKind::kVa, "0FF00000", "0FF00000", "FFF00000", "00000000", "无法定位地址", 1},
    {AddressKind::kVa, "10004300", "10004300", "00004300", "00000000", ".data", 1},
    {AddressKind::kOffset, "2850", "10004050", "00004050", "00002850", ".data", 0},
};

TEST(DumpConvert, AddressesAsTheCalculatorShowsThem) {
  const std::vector<uint8_t> image = ThreeSectionImage();
  const std::string notice = std::string("image.dll: ") + ToUtf8(kOutOfRangeText) + "\n";
  for (const AddressCase& c : kAddressCases) {
    Output result = Convert(image, c.kind, c.typed, true);
    const std::string context = std::string("typed \"") + c.typed + "\"";
    EXPECT_EQ(result.status, kDumpOk) << context;
    JsonValue json = Parse(result.out);
    EXPECT_EQ(json["file"].text, "image.dll") << context;
    EXPECT_EQ(json["va"].text, c.va) << context;
    EXPECT_EQ(json["rva"].text, c.rva) << context;
    EXPECT_EQ(json["offset"].text, c.offset) << context;
    EXPECT_EQ(json["location"].text, c.location) << context;
    EXPECT_EQ(json["notices"].number, c.notices) << context;
    EXPECT_EQ(Count(result.err, notice), c.notices) << context;
    EXPECT_EQ(result.err.size(), c.notices * notice.size()) << context << result.err;
  }
}

// A PE32+ image: the VA has 16 digits, and may be typed with 16; a VA whose RVA needs
// more than 32 bits is out of range even where its low half would fit.
TEST(DumpConvert, Pe32PlusVasHaveSixteenDigits) {
  PeBuilder pe = PeBuilder::Pe32Plus(0x2A00);
  pe.AddSection(".text", 0x1A2C, 0x1000, 0x1C00, 0x0400);
  const std::vector<uint8_t> image = pe.Bytes();
  const struct {
    AddressKind kind;
    const char* typed;
    const char* va;
    const char* rva;
    const char* offset;
    const char* location;
    uint64_t notices;
  } cases[] = {
      {AddressKind::kVa, "140001050", "0000000140001050", "00001050", "00000450", ".text", 0},
      {AddressKind::kVa, "0x0000000140001050", "0000000140001050", "00001050", "00000450", ".text",
       0},
      {AddressKind::kVa, "240001050", "0000000240001050", "00001050", "00000000", "无法定位地址",
       1},
      {AddressKind::kRva, "1050", "0000000140001050", "00001050", "00000450", ".text", 0},
      {AddressKind::kOffset, "450", "0000000140001050", "00001050", "00000450", ".text", 0},
  };
  for (const auto& c : cases) {
    Output result = Convert(image, c.kind, c.typed, true);
    JsonValue json = Parse(result.out);
    EXPECT_EQ(json["va"].text, c.va) << c.typed;
    EXPECT_EQ(json["rva"].text, c.rva) << c.typed;
    EXPECT_EQ(json["offset"].text, c.offset) << c.typed;
    EXPECT_EQ(json["location"].text, c.location) << c.typed;
    EXPECT_EQ(json["notices"].number, c.notices) << c.typed;
  }
  EXPECT_EQ(Convert(image, AddressKind::kRva, "1050", false).out,
            "file: image.dll\n"
            "va:       0000000140001050\n"
            "rva:      00001050\n"
            "offset:   00000450\n"
            "location: .text\n"
            "notices:  0\n"
            "\n");
}

TEST(DumpConvert, TextFormHasOneLabelledLinePerValue) {
  Output result = Convert(ThreeSectionImage(), AddressKind::kOffset, "3000", false);
  EXPECT_EQ(result.out,
            "file: image.dll\n"
            "va:       00000000\n"
            "rva:      F0000000\n"
            "offset:   00003000\n"
            "location: 无法定位地址\n"
            "notices:  2\n"
            "\n");
}

TEST(DumpConvert, AFileThatFailsTheChecksConvertsWithImageBaseZero) {
  std::vector<uint8_t> image = ThreeSectionImage();
  image[0x80] = 'X';  // no "PE" signature
  Output result = Convert(image, AddressKind::kRva, "1050", true);
  EXPECT_EQ(result.status, kDumpNotPe);
  EXPECT_NE(result.err.find(ToUtf8(kNoPeText)), std::string::npos) << result.err;
  JsonValue json = Parse(result.out);
  EXPECT_EQ(json["va"].text, "00001050");
  EXPECT_EQ(json["offset"].text, "00000450");
  EXPECT_EQ(json["location"].text, ".text");
}

// A PE32 image has no VA of more than eight digits, leading zeros or not; a PE32+ image
// takes the same text.
TEST(DumpConvert, APe32ImageRefusesAVaOfMoreThanEightDigits) {
  const std::string message = "--va 0x000010001050: " + ToUtf8(kFormatErrorText) +
                              "(1 to 8 hexadecimal digits for the VA of a PE32 image, 0x optional)";
  for (bool json : {false, true}) {
    Output result = Convert(ThreeSectionImage(), AddressKind::kVa, "0x000010001050", json);
    EXPECT_EQ(result.status, kDumpFormatError);
    EXPECT_EQ(result.err, "image.dll: " + message + "\n");
    EXPECT_EQ(result.out, json ? R"({"file":"image.dll","error":")" + message + "\"}\n" : "");
  }
  PeBuilder pe = PeBuilder::Pe32Plus(0x2A00);
  pe.AddSection(".text", 0x1A2C, 0x1000, 0x1C00, 0x0400);
  Output wide = Convert(pe.Bytes(), AddressKind::kVa, "0x000140001050", true);
  EXPECT_EQ(wide.status, kDumpOk) << wide.err;
  EXPECT_EQ(Parse(wide.out)["rva"].text, "00001050");
}

Output Decode(uint32_t stamp, bool json) {
  std::ostringstream out;
  int status = DecodeStamp(stamp, json, out);
  return {status, out.str(), ""};
}

TEST(DumpConvert, StampsAsTheConverterDecodesThem) {
  struct Case {
    uint32_t stamp;
    const char* text;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {0x00000000, "00000000", "1970-01-01", "00:00:00"},
      {0x7FFFFFFF, "7FFFFFFF", "2038-01-19", "03:14:07"},
      {0xFFFFFFFF, "FFFFFFFF", "2106-02-07", "06:28:15"},
      {0x5F5E1000, "5F5E1000", "2020-09-13", "12:26:40"},
      {0x23456789, "23456789", "1988-10-01", "23:17:29"},
  };
  for (const Case& c : cases) {
    Output result = Decode(c.stamp, true);
    EXPECT_EQ(result.status, kDumpOk) << c.text;
    JsonValue json = Parse(result.out);
    EXPECT_EQ(json["stamp"].text, c.text);
    EXPECT_EQ(json["date"].text, c.date) << c.text;
    EXPECT_EQ(json["time"].text, c.time) << c.text;
  }
  EXPECT_EQ(Decode(0x5F5E1000, false).out,
            "stamp:    5F5E1000\n"
            "date:     2020-09-13\n"
            "time:     12:26:40\n");
}

// The command line's hexadecimal values: digits of either case after an optional 0x, as
// many as the option allows; nothing else, and nothing read leniently as the windows do.
TEST(DumpConvert, CommandLineValuesAreHexadecimalOrRefused) {
  struct Case {
    const char* text;
    size_t max_digits;
    bool ok;
    uint64_t value;
    size_t digits;
  };
  const Case cases[] = {
      {"1050", 8, true, 0x1050, 4},
      {"ff", 8, true, 0xFF, 2},
      {"0xff", 8, true, 0xFF, 2},
      {"0XaBcD", 8, true, 0xABCD, 4},
      {"5f5e1000", 8, true, 0x5F5E1000, 8},
      {"FFFFFFFF", 8, true, 0xFFFFFFFF, 8},
      {"00000000FFFFFFFF", 16, true, 0xFFFFFFFF, 16},
      {"0xFFFFFFFFFFFFFFFF", 16, true, UINT64_MAX, 16},
      {"0", 8, true, 0, 1},
      {"0x0", 8, true, 0, 1},
      {"123456789", 8, false, 0, 0},
      {"0x123456789", 8, false, 0, 0},
      {"00000000FFFFFFFF", 8, false, 0, 0},
      {"10000000000000000", 16, false, 0, 0},
      {"", 8, false, 0, 0},
      {"0x", 8, false, 0, 0},
      {"x10", 8, false, 0, 0},
      {"0x0x1", 8, false, 0, 0},
      {"1050h", 8, false, 0, 0},
      {"1g", 8, false, 0, 0},
      {"-1", 8, false, 0, 0},
      {"+1", 8, false, 0, 0},
      {" 10", 8, false, 0, 0},
      {"10 ", 8, false, 0, 0},
      {"１０", 8, false, 0, 0},  // full-width digits
  };
  for (const Case& c : cases) {
    const std::optional<HexArgument> parsed = ParseHexArgument(c.text, c.max_digits);
    EXPECT_EQ(parsed.has_value(), c.ok) << '"' << c.text << "\" of " << c.max_digits;
    if (!parsed || !c.ok) continue;
    EXPECT_EQ(parsed->value, c.value) << c.text;
    EXPECT_EQ(parsed->digits, c.digits) << c.text;
  }
}

}  // namespace
}  // namespace orv
