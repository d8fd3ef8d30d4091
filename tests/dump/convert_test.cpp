/*
 * Runs the command line's conversions on images held in memory and checks status, output and
 * messages. Typed text passes through ParseHexArgument, then ConvertInImage writes the result to
 * one stream and its messages to another; stamps go to DecodeStamp and need no image. JSON output
 * is parsed back and read by key, while the text form is compared whole, spacing included. The
 * shared address cases cover ordinary conversions, and the tests after them cover images that fail
 * the checks and VAs that an image must refuse.
 */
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
#include "tests/support/address_cases.h"
#include "tests/support/pe_builder.h"

namespace orv {
namespace {

using test::AddressCase;
using test::CaseImage;
using test::CaseImageBytes;
using test::JsonValue;
using test::PeBuilder;

// What one run leaves behind. The two streams are kept apart because a message must not end up in
// the output that a program reads.
struct Output {
  int status;
  std::string out;
  std::string err;
};

// `text` as the command line reads it, with the sixteen digits that a VA may have.
Output Convert(const std::vector<uint8_t>& image, AddressKind kind, const std::string& text,
               bool json) {
  MemoryReader reader(image);
  std::ostringstream out, err;
  // Sixteen digits are allowed for any image here, so that a VA too long for PE32 reaches
  // ConvertInImage, which is what has to refuse it.
  const std::optional<HexArgument> address = ParseHexArgument(text, 16);
  EXPECT_TRUE(address.has_value()) << text;
  // The EXPECT above does not stop the function, so value_or supplies an empty argument rather
  // than dereferencing an empty optional.
  int status =
      ConvertInImage(reader, "image.dll", kind, address.value_or(HexArgument{}), json, out, err);
  return {status, out.str(), err.str()};
}

JsonValue Parse(const std::string& out) {
  JsonValue value;
  // The first line feed must also be the last character, which rules out a second line as well as
  // a missing line end.
  EXPECT_EQ(out.find('\n'), out.size() - 1) << "one object, one line: " << out;
  EXPECT_TRUE(test::ParseJson(out, value)) << out;
  return value;
}

// Searches on from one character past each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

// What the address calculator shows for each address that the command line reads as the
// calculator does, with the notices it raises.
TEST(DumpConvert, AddressesAsTheCalculatorShowsThem) {
  const std::string notice = std::string("image.dll: ") + ToUtf8(kOutOfRangeText) + "\n";
  for (const AddressCase& c : test::AddressCases()) {
    if (c.windows_only) continue;
    Output result = Convert(CaseImageBytes(c.image), c.kind, c.typed, true);
    const std::string context = ::testing::PrintToString(c);
    // Notices do not change the status: an address out of range is still a completed conversion.
    EXPECT_EQ(result.status, kDumpOk) << context;
    JsonValue json = Parse(result.out);
    EXPECT_EQ(json["file"].text, "image.dll") << context;
    EXPECT_EQ(json["va"].text, c.va) << context;
    EXPECT_EQ(json["rva"].text, c.rva) << context;
    EXPECT_EQ(json["offset"].text, c.offset) << context;
    EXPECT_EQ(json["location"].text, c.location) << context;
    const auto notices = static_cast<uint64_t>(c.notices);
    EXPECT_EQ(json["notices"].number, notices) << context;
    EXPECT_EQ(Count(result.err, notice), notices) << context;
    // The count alone would let other text through. With the total length fixed as well, two
    // notices mean that the error stream is those two lines and nothing more.
    EXPECT_EQ(result.err.size(), notices * notice.size()) << context << result.err;
  }
}

// A PE32+ image's VA in the text form, with its 16 digits.
TEST(DumpConvert, Pe32PlusVasHaveSixteenDigits) {
  // The VA is the ImageBase 00007FF712340000 plus 1050. Only the VA widens to sixteen digits; RVA
  // and offset keep eight.
  EXPECT_EQ(Convert(CaseImageBytes(CaseImage::kPe32Plus), AddressKind::kRva, "1050", false).out,
            "file: image.dll\n"
            "va:       00007FF712341050\n"
            "rva:      00001050\n"
            "offset:   00000450\n"
            "location: .text\n"
            "notices:  0\n"
            "\n");
}

TEST(DumpConvert, TextFormHasOneLabelledLinePerValue) {
  // An offset that cannot be located still prints every line: the offset is repeated as typed, and
  // the VA and RVA are filled in, 10000000 apart in 32-bit arithmetic that wraps (F0000000 +
  // 10000000 = 0).
  Output result = Convert(CaseImageBytes(CaseImage::kPe32), AddressKind::kOffset, "3000", false);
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
  std::vector<uint8_t> image = CaseImageBytes(CaseImage::kPe32);
  image[0x80] = 'X';  // no "PE" signature
  Output result = Convert(image, AddressKind::kRva, "1050", true);
  // This status comes with a full result on the output stream, unlike kDumpFormatError, so a
  // caller cannot take a failing status to mean that there is no output.
  EXPECT_EQ(result.status, kDumpNotPe);
  EXPECT_NE(result.err.find(ToUtf8(kNoPeText)), std::string::npos) << result.err;
  JsonValue json = Parse(result.out);
  // With an image base of 0 the VA equals the RVA; the offset and section name are still found.
  EXPECT_EQ(json["va"].text, "00001050");
  EXPECT_EQ(json["offset"].text, "00000450");
  EXPECT_EQ(json["location"].text, ".text");
}

// A PE32 image has no VA of more than eight digits, leading zeros or not; a PE32+ image
// takes the same text.
TEST(DumpConvert, APe32ImageRefusesAVaOfMoreThanEightDigits) {
  // The limit is on the digits typed, not on the value: 10001050 would fit in eight, but twelve
  // were given. The message repeats the text as typed, with its 0x and leading zeros.
  const std::string message = "--va 0x000010001050: " + ToUtf8(kFormatErrorText) +
                              "(1 to 8 hexadecimal digits for the VA of a PE32 image, 0x optional)";
  for (bool json : {false, true}) {
    Output result =
        Convert(CaseImageBytes(CaseImage::kPe32), AddressKind::kVa, "0x000010001050", json);
    EXPECT_EQ(result.status, kDumpFormatError);
    EXPECT_EQ(result.err, "image.dll: " + message + "\n");
    // The message goes to the error stream in both forms; only JSON also puts an object on the
    // output, so that its reader gets a line for this file.
    EXPECT_EQ(result.out, json ? R"({"file":"image.dll","error":")" + message + "\"}\n" : "");
  }
  // Twelve digits again, but here the value 140001050 needs nine of them, and an RVA of 1050 puts
  // the image base at 140000000.
  PeBuilder pe = PeBuilder::Pe32Plus(0x2A00);
  pe.AddSection(".text", 0x1A2C, 0x1000, 0x1C00, 0x0400);
  Output wide = Convert(pe.Bytes(), AddressKind::kVa, "0x000140001050", true);
  EXPECT_EQ(wide.status, kDumpOk) << wide.err;
  EXPECT_EQ(Parse(wide.out)["rva"].text, "00001050");
}

// A PE32+ VA converts only from the image base up to 4 GiB above it: below or beyond, its
// RVA needs more than 32 bits, and the image refuses it as a PE32 image refuses 16 digits.
TEST(DumpConvert, APe32PlusImageRefusesAVaWhoseRvaNeedsMoreThan32Bits) {
  // The last VA is the base plus FFFFFFFF: 7FF712340000 + FFFFFFFF = 7FF81233FFFF.
  const std::string range =
      "(a VA of this PE32+ image from its ImageBase 00007FF712340000 to "
      "00007FF81233FFFF)";
  // Both ends of the range convert, and their neighbours 7FF71233FFFF and 7FF812340000 do not.
  // 12341050 and 17FF712341050 share their low 32 bits with the valid 7FF712341050, so arithmetic
  // cut to 32 bits would wrongly give them RVA 1050.
  const struct {
    const char* typed;
    const char* rva;  // null: refused
  } cases[] = {
      {"7FF712340000", "00000000"}, {"7FF81233FFFF", "FFFFFFFF"},
      {"7FF812340000", nullptr},    {"7FF81234000F", nullptr},
      {"12341050", nullptr},        {"7FF71233FFFF", nullptr},
      {"17FF712341050", nullptr},   {"0", nullptr},
  };
  for (const auto& c : cases) {
    for (bool json : {false, true}) {
      Output result =
          Convert(CaseImageBytes(CaseImage::kPe32Plus), AddressKind::kVa, c.typed, json);
      if (c.rva != nullptr) {
        EXPECT_EQ(result.status, kDumpOk) << c.typed << result.err;
        if (json) {
          EXPECT_EQ(Parse(result.out)["rva"].text, c.rva) << c.typed;
        }
        continue;
      }
      const std::string message =
          std::string("--va ") + c.typed + ": " + ToUtf8(kFormatErrorText) + range;
      EXPECT_EQ(result.status, kDumpFormatError) << c.typed;
      EXPECT_EQ(result.err, "image.dll: " + message + "\n") << c.typed;
      EXPECT_EQ(result.out, json ? R"({"file":"image.dll","error":")" + message + "\"}\n" : "")
          << c.typed;
    }
  }
}

// DecodeStamp takes no error stream, so `err` stays empty.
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
  // Stamps are unsigned seconds since 1970 in UTC: 5F5E1000 is 1,600,000,000. FFFFFFFF must give
  // 2106; read as a signed number it would be -1, a second before 1970.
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
    // The prefix is not counted: "0xFFFFFFFFFFFFFFFF" has eighteen characters but passes a limit
    // of 16.
    size_t max_digits;
    bool ok;
    uint64_t value;
    // Digits as typed, leading zeros included, so "00000000FFFFFFFF" has 16 and fails a limit of 8
    // although its value would fit.
    size_t digits;
  };
  // Signs, blanks and trailing letters are among the refusals because a parser built on strtoull
  // alone would accept "-1", "+1" and " 10", and would stop quietly at the "h" of "1050h".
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
    // Either condition ends the case: `parsed` may be empty after a failed EXPECT, and a refused
    // case has no value to compare.
    if (!parsed || !c.ok) continue;
    EXPECT_EQ(parsed->value, c.value) << c.text;
    EXPECT_EQ(parsed->digits, c.digits) << c.text;
  }
}

}  // namespace
}  // namespace orv
