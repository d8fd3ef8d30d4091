#include "dump/hex_dump.h"

#include <algorithm>
#include <string>

#include "base/exit_status.h"
#include "dump/arguments.h"
#include "dump/dump.h"
#include "dump/text_table.h"
#include "image/block_read.h"
#include "image/header_summary.h"
#include "image/hex_lines.h"
#include "image/image_context.h"
#include "image/messages.h"
#include "image/text.h"
#include "listings/file_map/file_map.h"
#include "listings/format_notice.h"
#include "listings/json_writer.h"
#include "listings/offset_text.h"

namespace orv {

namespace {

constexpr uint64_t kMaxLength = INT64_MAX;

// A length in bytes: decimal digits, or 0x and hexadecimal ones.
std::optional<uint64_t> ParseLength(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const std::optional<HexArgument> hex = ParseHexArgument(text, 16);
    if (!hex || hex->value > kMaxLength) return std::nullopt;
    return hex->value;
  }
  uint64_t value = 0;
  if (!ParseCount(text, value) || value > kMaxLength) return std::nullopt;
  return value;
}

// The lines of xxd -g 1 from `offset` on, written as the bytes come: a line is 16 bytes
// from the first one asked for, wherever the blocks of the reads end.
class HexLines {
 public:
  HexLines(std::ostream& out, uint64_t offset) : out_(out), offset_(offset) {}
  void Add(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size;) {
      const size_t take = std::min(size - i, kHexLineBytes - pending_);
      std::copy(data + i, data + i + take, line_ + pending_);
      pending_ += take;
      i += take;
      if (pending_ == kHexLineBytes) EndLine();
    }
    Flush(64 * 1024);
  }
  void Finish() {
    if (pending_ > 0) EndLine();
    Flush(0);
  }

 private:
  void EndLine() {
    AppendHexLine(text_, offset_, line_, pending_);
    offset_ += pending_;
    pending_ = 0;
  }
  void Flush(size_t at_least) {
    if (text_.size() < at_least || text_.empty()) return;
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

  std::ostream& out_;
  uint64_t offset_;
  uint8_t line_[kHexLineBytes] = {};
  size_t pending_ = 0;
  std::string text_;
};

// The bytes as one string of lower-case pairs, written a block at a time.
void WriteJsonBytes(JsonWriter& writer, FileReader& file, uint64_t offset, uint64_t length,
                    uint64_t& written) {
  writer.BeginString();
  std::string piece;
  written = ReadInBlocks(file, offset, length, [&](const uint8_t* data, size_t size) {
    piece.clear();
    for (size_t i = 0; i < size; ++i) AppendByteDigits(piece, data[i], false);
    writer.PlainPiece(piece);
  });
  writer.EndString();
}

const char* OptionOf(AddressKind kind) {
  switch (kind) {
    case AddressKind::kVa:
      return "--hex-va";
    case AddressKind::kRva:
      return "--hex-rva";
    default:
      return "--hex";
  }
}

}  // namespace

std::optional<HexRange> ParseHexRange(std::string_view text, size_t max_digits) {
  HexRange range;
  const size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    const std::optional<uint64_t> length = ParseLength(text.substr(colon + 1));
    if (!length) return std::nullopt;
    range.length = *length;
  }
  const std::optional<HexArgument> address = ParseHexArgument(text.substr(0, colon), max_digits);
  if (!address) return std::nullopt;
  range.address = *address;
  range.address.text = text;
  return range;
}

int DumpBytes(FileReader& source, std::string_view display_name, AddressKind kind,
              const HexRange& range, bool json, std::ostream& out, std::ostream& err) {
  BlockCacheReader file(source);
  const std::u16string name = FromUtf8(display_name);
  ImageContext image(file);
  if (kind == AddressKind::kVa) {
    if (const std::optional<std::string> refusal = VaRefusal(image, OptionOf(kind), range.address))
      return RefuseValue(name, *refusal, json, out, err);
  }
  int status = ReportSignatureCheck(SummarizeHeaders(image.Dos(), image.Nt()), name, err)
                   ? kDumpOk
                   : kDumpNotPe;
  uint64_t offset = range.address.value;
  AddressConversion conversion;
  bool located = true;
  if (kind != AddressKind::kOffset) {
    conversion = ConvertAddress(image.Map(), kind, range.address.value);
    offset = conversion.offset;
    // The calculator goes on with 0; bytes from there would be another address's.
    located = conversion.failed_translations == 0;
    for (int i = 0; i < conversion.failed_translations; ++i)
      err << Shown(name) << ": " << ToUtf8(kOutOfRangeText) << '\n';
  }
  const FileMap map = BuildFileMap(image);
  const FileMapRow* holder = located ? map.Holder(offset) : nullptr;
  const std::u16string structure = holder != nullptr ? holder->what : u"";
  if (kind != AddressKind::kOffset && located && !json) {
    err << Shown(name) << ": ";
    if (kind == AddressKind::kVa) err << "VA " << ToUtf8(conversion.VaText()) << " = ";
    err << "RVA " << ToUtf8(Hex8(conversion.rva)) << " = 偏移 " << ToUtf8(OffsetText(offset))
        << ": " << Shown(structure) << '\n';
  }
  const SectionTableCut cut = image.SectionTable();
  if (cut.left_out > 0) err << Shown(name) << ": " << ToUtf8(SectionTableCutText(cut)) << '\n';
  const std::vector<const char16_t*> map_notices = FormatNoticeTexts(map.Notices());
  for (const char16_t* text : map_notices) err << Shown(name) << ": " << ToUtf8(text) << '\n';

  const uint64_t size = file.Size();
  const uint64_t available = located && offset < size ? std::min(range.length, size - offset) : 0;
  uint64_t written = 0;
  if (json) {
    JsonWriter writer(out);
    writer.BeginObject();
    writer.Key("file");
    writer.String(name);
    if (kind != AddressKind::kOffset) {
      writer.Key("va");
      writer.String(conversion.VaText());
      writer.Key("rva");
      writer.String(Hex8(conversion.rva));
    }
    writer.Key("offset");
    if (located) {
      writer.String(OffsetText(offset));
    } else {
      writer.Null();
    }
    writer.Key("structure");
    writer.String(structure);
    writer.Key("bytes");
    WriteJsonBytes(writer, source, offset, available, written);
    writer.Key("length");
    writer.Number(written);
    if (cut.left_out > 0) {
      writer.Key("section_headers_past_end");
      writer.Number(cut.left_out);
    }
    writer.Key("truncated");
    writer.Bool(written < range.length);
    writer.Key("notices");
    writer.Number(static_cast<uint64_t>(conversion.failed_translations) + map_notices.size());
    writer.EndObject();
    out << '\n';
  } else {
    HexLines lines(out, offset);
    written = ReadInBlocks(source, offset, available,
                           [&lines](const uint8_t* data, size_t count) { lines.Add(data, count); });
    lines.Finish();
  }
  out.flush();
  if (!out) return kDumpWriteError;
  if (written < range.length) {
    // A read that failed is the run's to say, with the reason.
    if (located && !source.ReadError().Failed()) {
      err << Shown(name) << ": 范围超出文件末尾 (文件大小 " << ToUtf8(OffsetText(size))
          << ")，只输出 " << written << " 字节\n";
    }
    status = std::max(status, kDumpTruncated);
  }
  return status;
}

}  // namespace orv
