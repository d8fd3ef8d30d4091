#include "convert.h"

#include <algorithm>
#include <optional>
#include <string>

#include "dump/dump.h"
#include "dump/error_line.h"
#include "dump/text_table.h"
#include "image/header_summary.h"
#include "image/image_context.h"
#include "image/messages.h"
#include "image/text.h"
#include "image/time_stamp.h"
#include "listings/format_notice.h"
#include "listings/json_writer.h"

namespace orv {

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "label: value" lines with the values in one column.
void WriteLine(std::ostream& out, std::string_view label, std::u16string_view value) {
  constexpr size_t kLabelWidth = 10;
  // The label and colon are padded to 10 characters: "va" gets 7 spaces and "location" gets 1. A
  // label must have at most 9 characters, or the unsigned count of spaces wraps round.
  out << label << ':' << std::string(kLabelWidth - label.size() - 1, ' ') << Shown(value) << '\n';
}

}  // namespace

std::optional<HexArgument> ParseHexArgument(std::string_view text, size_t max_digits) {
  HexArgument result;
  result.text = text;
  // A bare "0x" is not stripped, and then fails as a number at its x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  for (char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    // Each digit shifts the earlier ones up by four bits: "1f" gives 1, then 0x1f. Up to 16 digits
    // fit without loss, so `max_digits` should not exceed that.
    result.value = (result.value << 4) | static_cast<uint64_t>(digit);
  }
  // Counted after the prefix is gone: 0x00001000 has 8 digits, though `text` keeps the prefix for
  // messages.
  result.digits = text.size();
  return result;
}

// "--va TEXT: 数据格式错误！(WHY)".
std::string ValueError(std::string_view option, std::string_view text, std::string_view why) {
  return std::string(option) + ' ' + Shown(FromUtf8(text)) + ": " + ToUtf8(kFormatErrorText) + '(' +
         std::string(why) + ')';
}

// A value that this image refuses, said on stderr and, in JSON, as the file's error line.
int RefuseValue(std::u16string_view name, const std::string& message, bool json, std::ostream& out,
                std::ostream& err) {
  err << Shown(name) << ": " << message << '\n';
  if (json) WriteErrorLine(out, name, FromUtf8(message));
  // Flushing first lets the stream state show a write that failed only when the buffer went out;
  // that failure outranks the refusal.
  out.flush();
  return out ? kDumpFormatError : kDumpWriteError;
}

std::optional<std::string> VaRefusal(ImageContext& image, std::string_view option,
                                     const HexArgument& address) {
  // Only a PE32+ image has addresses wider than 32 bits.
  const bool wide = image.Nt().IsPe32Plus();
  if (address.digits > kHexDigits && !wide)
    return HexArgumentError(option, address.text, kHexDigits, "for the VA of a PE32 image");
  // A PE32+ VA below the image base, or 4 GiB or more above it, has no RVA: printing the
  // low half of one would name another address.
  const uint64_t base = image.Map().ImageBase();
  if (wide && address.value - base > UINT32_MAX) {
    const std::string range = "a VA of this PE32+ image from its ImageBase " + ToUtf8(Hex16(base)) +
                              " to " + ToUtf8(Hex16(base + UINT32_MAX));
    return ValueError(option, address.text, range);
  }
  return std::nullopt;
}

std::string HexArgumentError(std::string_view option, std::string_view text, size_t max_digits,
                             std::string_view whose) {
  // With 8 digits and "for the VA of a PE32 image", the reason reads "1 to 8 hexadecimal digits
  // for the VA of a PE32 image, 0x optional".
  std::string why = "1 to " + std::to_string(max_digits) + " hexadecimal digits";
  if (!whose.empty()) why += ' ' + std::string(whose);
  return ValueError(option, text, why + ", 0x optional");
}

int ConvertInImage(FileReader& source, std::string_view display_name, AddressKind kind,
                   const HexArgument& address, bool json, std::ostream& out, std::ostream& err) {
  BlockCacheReader file(source);
  const std::u16string name = FromUtf8(display_name);
  ImageContext image(file);
  const HeaderSummary summary = SummarizeHeaders(image.Dos(), image.Nt());
  if (kind == AddressKind::kVa) {
    if (const std::optional<std::string> refusal = VaRefusal(image, "--va", address))
      return RefuseValue(name, *refusal, json, out, err);
  }
  int status = ReportSignatureCheck(summary, name, err) ? kDumpOk : kDumpNotPe;

  const AddressConversion result = ConvertAddress(image.Map(), kind, address.value);
  // As the calculator shows them: one notice for each failed translation.
  const uint64_t notices = static_cast<uint64_t>(result.failed_translations);
  for (uint64_t i = 0; i < notices; ++i)
    err << Shown(name) << ": " << ToUtf8(kOutOfRangeText) << '\n';
  // The section that would hold the address may lie past the end of the file.
  const SectionTableCut cut = SectionTableNotice(image);
  if (cut.left_out > 0) err << Shown(name) << ": " << ToUtf8(SectionTableCutText(cut)) << '\n';

  if (json) {
    JsonWriter writer(out);
    writer.BeginObject();
    writer.Key("file");
    writer.String(name);
    writer.Key("va");
    writer.String(result.VaText());
    writer.Key("rva");
    writer.String(Hex8(result.rva));
    writer.Key("offset");
    writer.String(Hex8(result.offset));
    writer.Key("location");
    writer.String(result.location);
    if (cut.left_out > 0) {
      writer.Key("section_headers_past_end");
      writer.Number(cut.left_out);
    }
    writer.Key("notices");
    writer.Number(notices);
    writer.EndObject();
  } else {
    out << "file: " << Shown(name) << '\n';
    WriteLine(out, "va", result.VaText());
    WriteLine(out, "rva", Hex8(result.rva));
    WriteLine(out, "offset", Hex8(result.offset));
    WriteLine(out, "location", result.location);
    WriteLine(out, "notices", Decimal(static_cast<uint32_t>(notices)));
  }
  out << '\n';
  out.flush();
  return out ? status : kDumpWriteError;
}

int DecodeStamp(uint32_t stamp, bool json, std::ostream& out) {
  // "YYYY-MM-DD HH:MM:SS": every stamp's year has four digits.
  const std::u16string date_and_time = FormatCalendarTime(StampToCalendarTime(stamp));
  // Characters 0 to 9 are the date, 10 is the space, and the time starts at 11: "2024-05-01
  // 12:30:00" splits into "2024-05-01" and "12:30:00".
  const std::u16string date = date_and_time.substr(0, 10);
  const std::u16string clock = date_and_time.substr(11);
  if (json) {
    JsonWriter writer(out);
    writer.BeginObject();
    writer.Key("stamp");
    writer.String(Hex8(stamp));
    writer.Key("date");
    writer.String(date);
    writer.Key("time");
    writer.String(clock);
    writer.EndObject();
    out << '\n';
  } else {
    WriteLine(out, "stamp", Hex8(stamp));
    WriteLine(out, "date", date);
    WriteLine(out, "time", clock);
  }
  out.flush();
  return out ? kDumpOk : kDumpWriteError;
}

}  // namespace orv
