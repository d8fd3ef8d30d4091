/*
 * Finds the Rich header below e_lfanew, undoes its XOR with the key and lists what it holds.
 * FindRichHeader settles the marks first, and every later offset is derived from them.
 * ListRichHeader then goes over the entries twice, once for the checksum and once for their rows,
 * since the row with the check comes before them. RichRows carries the failures and the result
 * from one row to the next, and a row that the sink refuses ends the listing.
 */
#include "listings/fingerprints/rich_header_listing.h"

#include <string>

#include "image/block_read.h"
#include "image/digest.h"
#include "image/text.h"
#include "listings/value_names.h"

namespace orv {

const std::array<ColumnSpec, 5> kRichHeaderColumns = {{
    {u"项目", 120, 12},
    {u"值", 260, 32},
    {u"产品", 120, 14},
    {u"版本", 60, 5},
    {u"次数", 60, 5},
}};

namespace {

constexpr uint32_t kRich = 0x68636952;  // "Rich"
constexpr uint32_t kDans = 0x536E6144;  // "DanS"
constexpr uint32_t kHeaderStart = 0x80;

// The product ids of the toolsets that most images of today come from.
constexpr ValueName kProducts[] = {
    {0x0001, u"Import0"},          {0x00FD, u"AliasObj1400"},       {0x00FE, u"Cvtpgd1900"},
    {0x00FF, u"Cvtres1400"},       {0x0100, u"Export1400"},         {0x0101, u"Implib1400"},
    {0x0102, u"Linker1400"},       {0x0103, u"Masm1400"},           {0x0104, u"Utc1900_C"},
    {0x0105, u"Utc1900_CPP"},      {0x0108, u"Utc1900_LTCG_C"},     {0x0109, u"Utc1900_LTCG_CPP"},
    {0x010D, u"Utc1900_POGO_O_C"}, {0x010E, u"Utc1900_POGO_O_CPP"},
};

std::u16string ProductText(uint16_t id) {
  const char16_t* name = NameIn(kProducts, id);
  return name != nullptr ? name : Hex4(id);
}

// A shift by 32 would be undefined, so the count is reduced first and 0 returns early.
// Rol(0x80000001, 33) rotates by 1 and gives 3.
uint32_t Rol(uint32_t value, uint32_t count) {
  count %= 32;
  return count == 0 ? value : (value << count) | (value >> (32 - count));
}

// Puts the double word together low byte first, so the bytes 52 69 63 68 give kRich.
uint32_t DwordAt(FileReader& file, uint64_t offset) {
  uint8_t bytes[4] = {};
  ReadZeroFilled(file, offset, bytes, sizeof bytes);
  return bytes[0] | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// The MD5 of [from, to) XOR the key, byte by byte, the key's bytes by the offset mod 4.
std::u16string MaskedMd5(FileReader& file, uint64_t from, uint64_t to, uint32_t key) {
  Digest md5(DigestKind::kMd5);
  uint64_t at = from;
  ReadInBlocks(file, from, to - from, [&](const uint8_t* data, size_t size) {
    // The block is const, so it is masked in parts of up to 256 bytes. `at` runs on over parts and
    // blocks, which keeps the key in step with the file offset.
    uint8_t masked[256];
    for (size_t done = 0; done < size;) {
      const size_t part = std::min(size - done, sizeof masked);
      for (size_t i = 0; i < part; ++i, ++at) {
        masked[i] = static_cast<uint8_t>(data[done + i] ^ (key >> (8 * (at & 3))));
      }
      md5.Update(masked, part);
      done += part;
    }
  });
  return LowerHex(md5.Finish());
}

class RichRows {
 public:
  RichRows(RowSink& sink) : sink_(sink) {}
  bool Figure(CellView item, CellView value) {
    return failures_.Emit(sink_, std::array<CellView, 5>{item, value, u"", u"", u""}, result_);
  }
  bool Entry(uint32_t compid, uint32_t count) {
    const HexText id = Hex8Text(compid);
    // The high half of the compid is the product and the low half the build: 0x01047809 gives
    // Utc1900_C and 30729.
    const std::u16string product = ProductText(static_cast<uint16_t>(compid >> 16)),
                         build = Decimal(compid & 0xFFFF), times = Decimal(count);
    return failures_.Emit(sink_, std::array<CellView, 5>{u"条目", id, product, build, times},
                          result_);
  }
  ListingResult Result() const { return result_; }

 private:
  RowSink& sink_;
  FailureCount failures_;
  ListingResult result_;
};

}  // namespace

// With Rich at 0x94 and no DanS, 0x14 % 8 is 4, so the entries start at 0x84 and two of them fit.
uint64_t RichHeaderMarks::Start() const {
  // Without DanS the entries are the double words from 0x80, paired back from Rich.
  return dans != 0 ? dans : kHeaderStart + (rich - kHeaderStart) % 8;
}

std::optional<RichHeaderMarks> FindRichHeader(ImageContext& image) {
  FileReader& file = image.File();
  // The header lies below e_lfanew, within the file.
  const uint64_t limit = std::min<uint64_t>(image.Dos().e_lfanew, file.Size());
  RichHeaderMarks marks;
  for (uint64_t at = kHeaderStart; at + 4 <= limit; at += 4) {
    if (DwordAt(file, at) == kRich) {
      marks.rich = at;
      break;
    }
  }
  // The search begins at 0x80, so 0 can only mean that no mark was found.
  if (marks.rich == 0) return std::nullopt;
  marks.key = DwordAt(file, marks.rich + 4);
  // Goes back from Rich, so the nearest DanS counts. The bound is tested before the step, which
  // makes 0x80 the last place looked at.
  for (uint64_t at = marks.rich; at >= kHeaderStart + 4;) {
    at -= 4;
    if ((DwordAt(file, at) ^ marks.key) == kDans) {
      marks.dans = at;
      break;
    }
  }
  return marks;
}

ListingResult ListRichHeader(ImageContext& image, RowSink& sink) {
  FileReader& file = image.File();
  RichRows rows(sink);
  const std::optional<RichHeaderMarks> marks = FindRichHeader(image);
  if (!marks) {
    rows.Figure(u"Rich", u"无");
    return rows.Result();
  }
  const uint64_t limit = std::min<uint64_t>(image.Dos().e_lfanew, file.Size());
  const uint64_t rich = marks->rich, dans = marks->dans;
  const uint32_t key = marks->key;
  // DanS and three double words of padding take 16 bytes before the first entry.
  const uint64_t first = dans != 0 ? dans + 16 : marks->Start();
  uint64_t sum = dans;
  if (dans != 0) {
    ReadInBlocks(file, 0, dans, [&sum, at = uint64_t{0}](const uint8_t* data, size_t size) mutable {
      for (size_t i = 0; i < size; ++i, ++at) {
        // The rotation goes by the file offset: 0x4D at offset 0 adds 0x4D, 0x5A at offset 1 adds
        // 0xB4.
        if (at < 0x3C || at > 0x3F) sum += Rol(data[i], static_cast<uint32_t>(at));
      }
    });
  }
  // DanS may lie less than 16 bytes before Rich, which puts `first` past `rich`; the test keeps
  // the unsigned difference from wrapping into a huge count.
  const uint64_t entries = first < rich ? (rich - first) / 8 : 0;
  for (uint64_t i = 0; i < entries; ++i) {
    const uint32_t compid = DwordAt(file, first + 8 * i) ^ key;
    const uint32_t count = DwordAt(file, first + 8 * i + 4) ^ key;
    sum += Rol(compid, count % 32);
  }
  const auto computed = static_cast<uint32_t>(sum);
  const HexText offset = Hex8Text(static_cast<uint32_t>(rich)), key_text = Hex8Text(key);
  // The offset of DanS seeds the sum, so without it there is nothing to compare and the value
  // stays empty.
  const std::u16string check = dans == 0         ? u""
                               : computed == key ? u"一致"
                                                 : u"不一致 (" + Hex8(computed) + u")";
  if (!rows.Figure(u"Rich", offset) || !rows.Figure(u"密钥", key_text) ||
      !rows.Figure(u"密钥校验", check) ||
      !rows.Figure(u"Rich hash", MaskedMd5(file, kHeaderStart, rich, key))) {
    return rows.Result();
  }
  // With DanS at 0x80 both hashes would cover the same bytes, so the second is left out.
  if (dans != 0 && dans != kHeaderStart &&
      !rows.Figure(u"Rich hash (自 DanS)", MaskedMd5(file, dans, rich, key))) {
    return rows.Result();
  }
  for (uint64_t i = 0; i < entries; ++i) {
    if (!rows.Entry(DwordAt(file, first + 8 * i) ^ key, DwordAt(file, first + 8 * i + 4) ^ key)) {
      return rows.Result();
    }
  }
  // At most one note is given, the first that applies. Where `first` lies past `rich` the
  // difference wraps, but 2^64 is a multiple of 8, so the remainder still holds.
  if (dans == 0) {
    rows.Figure(u"说明", u"没有 DanS：密钥无法解出，条目从 0x80 列起");
  } else if (DwordAt(file, dans + 4) != key || DwordAt(file, dans + 8) != key ||
             DwordAt(file, dans + 12) != key || (rich - first) % 8 != 0) {
    rows.Figure(u"说明", u"DanS 之后的填充或条目不完整");
  } else if (rich + 8 > limit) {
    rows.Figure(u"说明", u"Rich 的密钥伸入 e_lfanew 之后");
  }
  return rows.Result();
}

}  // namespace orv
