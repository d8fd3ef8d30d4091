#include "listings/directories/debug_listing.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "image/pe_format.h"
#include "image/text.h"
#include "listings/directories/directory_span.h"
#include "listings/format_notice.h"

namespace orv {

const std::array<ColumnSpec, 11> kDebugColumns = {{
    {u"Characteristics", 100, 8},
    {u"TimeDateStamp", 100, 8},
    {u"MajorVersion", 90, 4},
    {u"MinorVersion", 90, 4},
    {u"Type", 70, 8},
    {u"类型", 150, 21},
    {u"SizeOfData", 80, 8},
    {u"AddressOfRawData", 120, 8},
    {u"PointerToRawData", 120, 8},
    {u"位置", 80, 8},
    {u"内容", 400, 0},
}};

const std::array<ColumnSpec, 6> kCodeViewColumns = {{
    {u"PointerToRawData", 120, 8},
    {u"格式", 50, 4},
    {u"Signature", 270, 38},
    {u"Age", 70, 8},
    {u"PdbFileName", 300, 0},
    {u"符号服务器键", 260, 33},
}};

const std::array<ColumnSpec, 5> kPogoColumns = {{
    {u"偏移", 75, 8},
    {u"RVA", 75, 8},
    {u"Size", 75, 8},
    {u"位置", 80, 8},
    {u"名称", 200, 0},
}};

namespace {

// The bytes of a CodeView record before its path.
constexpr uint32_t kRsdsHeader = 24;
constexpr uint32_t kNb10Header = 16;
constexpr uint32_t kRsdsSignature = 0x53445352;  // "RSDS"
constexpr uint32_t kNb10Signature = 0x3031424E;  // "NB10"
// A path is read in one buffer: longer ones are cut, as no loader or debugger takes them.
constexpr uint32_t kMaxPdbPath = 4096;
// The bytes of a REPRO hash shown; the usual hash is 32.
constexpr uint32_t kMaxReproHash = 64;
// The records that the POGO rows of one debug table count together; a real entry has
// dozens. A list that several entries share is counted once.
constexpr uint64_t kPogoCountBudget = uint64_t{1} << 20;
// Lists of at least this many records are remembered once counted; shorter ones cost
// little to count again.
constexpr uint64_t kPogoRemembered = 64;

// The entries of the directory, as many as Size and the file hold. `visit` says whether
// the entry gave a row (kRow), gave none (kPassed), or ends the walk (kStop); past
// kMaxDebugEntriesPassed entries that gave no row the walk ends with its notice.
enum class Visited { kRow, kPassed, kStop };
template <typename Visit>
ListingResult WalkEntries(ImageContext& image, Visit visit) {
  ListingResult result;
  FailureCount failures;
  const DirectorySpan span = FindDirectorySpan(image, kDirectoryDebug, failures);
  result.present = span.present;
  const uint64_t count = span.Records(kDebugDirectoryEntrySize, image.Mapped());
  uint64_t passed = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (passed == kMaxDebugEntriesPassed) {
      result.notices |= kNoticeDebugEntriesPassed;
      break;
    }
    const DebugEntry entry =
        ReadDebugEntry(image.Mapped(), span.RecordRva(kDebugDirectoryEntrySize, i));
    const Visited visited = visit(entry, failures, result);
    if (visited == Visited::kStop) break;
    if (visited == Visited::kPassed) ++passed;
  }
  result.failed_translations = failures.Total();
  return result;
}

// Up to `size` bytes of the entry's data from `at`, within SizeOfData and the file.
size_t ReadData(FileReader& file, const DebugEntry& entry, uint32_t at, uint8_t* out, size_t size) {
  if (at >= entry.SizeOfData) return 0;
  const size_t wanted = std::min<size_t>(size, entry.SizeOfData - at);
  return file.ReadAt(uint64_t{entry.PointerToRawData} + at, out, wanted);
}

uint32_t DataU32(FileReader& file, const DebugEntry& entry, uint32_t at, bool& whole) {
  uint8_t b[4] = {};
  whole = ReadData(file, entry, at, b, sizeof b) == sizeof b;
  return LoadU32(b);
}

void AppendHex(std::u16string& text, uint64_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    text += kUpperHexDigits[(value >> shift) & 0xF];
  }
}

// The value without leading zeros, as the symbol server's keys write an age.
void AppendShortHex(std::u16string& text, uint32_t value) {
  int digits = 1;
  while (digits < 8 && (value >> (digits * 4)) != 0) ++digits;
  AppendHex(text, value, digits);
}

// Four bytes as their characters when all are printable, else as a number.
std::u16string FourCc(uint32_t value) {
  std::u16string text;
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char16_t>((value >> (8 * i)) & 0xFF);
    if (c < 0x20 || c > 0x7E) {
      text.clear();
      AppendHex(text, value, 8);
      return text;
    }
    text += c;
  }
  return text;
}

// What a CODEVIEW entry's record says.
struct CodeView {
  std::u16string format, signature, age, path, key;
};

// The path from `at` to its zero, to the end of the data, or to kMaxPdbPath bytes, read
// in pieces: a short path costs a read of little more than itself, whatever it is cut at.
std::string ReadPath(FileReader& file, const DebugEntry& entry, uint32_t at) {
  constexpr size_t kPiece = 256;
  std::string path;
  char piece[kPiece];
  while (path.size() < kMaxPdbPath) {
    const size_t wanted = std::min(kPiece, kMaxPdbPath - path.size());
    const size_t got = ReadData(file, entry, at + static_cast<uint32_t>(path.size()),
                                reinterpret_cast<uint8_t*>(piece), wanted);
    const char* end = std::find(piece, piece + got, '\0');
    path.append(piece, static_cast<size_t>(end - piece));
    if (end != piece + got || got < wanted) break;
  }
  return path;
}

CodeView ReadCodeView(FileReader& file, const DebugEntry& entry) {
  CodeView cv;
  bool whole = false;
  const uint32_t signature = DataU32(file, entry, 0, whole);
  if (!whole) return cv;
  cv.format = FourCc(signature);
  if (signature == kRsdsSignature && entry.SizeOfData >= kRsdsHeader) {
    uint8_t g[20] = {};
    ReadData(file, entry, 4, g, sizeof g);
    const uint32_t age = LoadU32(g + 16);
    std::u16string plain;  // the GUID's digits without dashes
    AppendHex(plain, LoadU32(g), 8);
    AppendHex(plain, LoadU16(g + 4), 4);
    AppendHex(plain, LoadU16(g + 6), 4);
    for (int i = 8; i < 16; ++i) AppendHex(plain, g[i], 2);
    cv.signature = u"{" + plain.substr(0, 8) + u"-" + plain.substr(8, 4) + u"-" +
                   plain.substr(12, 4) + u"-" + plain.substr(16, 4) + u"-" + plain.substr(20) +
                   u"}";
    cv.age = Hex8(age);
    cv.key = plain;
    AppendShortHex(cv.key, age);
    cv.path = FromUtf8(ReadPath(file, entry, kRsdsHeader));
  } else if (signature == kNb10Signature && entry.SizeOfData >= kNb10Header) {
    uint8_t b[8] = {};
    ReadData(file, entry, 8, b, sizeof b);
    const uint32_t stamp = LoadU32(b), age = LoadU32(b + 4);
    cv.signature = Hex8(stamp);
    cv.age = Hex8(age);
    cv.key = Hex8(stamp);
    AppendShortHex(cv.key, age);
    const std::string path = ReadPath(file, entry, kNb10Header);
    cv.path = WidenBytes(reinterpret_cast<const uint8_t*>(path.data()), path.size());
  }
  return cv;
}

// The records of a POGO entry: a signature, then RVA, size and a zero-terminated name,
// each record padded to 4 bytes. `visit(offset, rva, size, name)` false ends the walk, and
// so does a record past `limit`: `more` then says that there is one.
struct PogoWalked {
  uint64_t records = 0;
  bool more = false;
};
template <typename Visit>
PogoWalked WalkPogo(FileReader& file, const DebugEntry& entry, Visit visit,
                    uint64_t limit = UINT64_MAX) {
  PogoWalked walked;
  uint32_t at = 4;
  while (uint64_t{at} + 8 < entry.SizeOfData) {
    uint8_t head[8] = {};
    if (ReadData(file, entry, at, head, sizeof head) != sizeof head) break;
    if (walked.records == limit) {
      walked.more = true;
      break;
    }
    char16_t name[kMaxNarrowString];
    uint8_t raw[kMaxNarrowString];
    const size_t got = ReadData(file, entry, at + 8, raw, sizeof raw);
    size_t length = 0;
    while (length < got && raw[length] != 0) name[length] = raw[length], ++length;
    ++walked.records;
    if (!visit(entry.PointerToRawData + at, LoadU32(head), LoadU32(head + 4),
               std::u16string_view(name, length))) {
      break;
    }
    // A name cut at the buffer ends the walk: where the next record starts is unknown.
    if (length == got && got == sizeof raw) break;
    at = static_cast<uint32_t>((uint64_t{at} + 8 + length + 1 + 3) & ~uint64_t{3});
  }
  return walked;
}

// The counts of the POGO rows of one debug table, within kPogoCountBudget records in all.
class PogoCounter {
 public:
  PogoWalked Count(FileReader& file, const DebugEntry& entry) {
    const auto key = std::make_pair(entry.PointerToRawData, entry.SizeOfData);
    if (const auto known = counted_.find(key); known != counted_.end()) return known->second;
    const PogoWalked walked = WalkPogo(
        file, entry, [](auto...) { return true; }, budget_);
    budget_ -= walked.records;
    if (walked.records >= kPogoRemembered) counted_.emplace(key, walked);
    return walked;
  }

 private:
  uint64_t budget_ = kPogoCountBudget;
  // By PointerToRawData and SizeOfData; at most kPogoCountBudget / kPogoRemembered.
  std::map<std::pair<uint32_t, uint32_t>, PogoWalked> counted_;
};

std::u16string ReproHash(FileReader& file, const DebugEntry& entry) {
  bool whole = false;
  const uint32_t length = DataU32(file, entry, 0, whole);
  if (!whole) return {};
  uint8_t hash[kMaxReproHash] = {};
  const size_t got = ReadData(file, entry, 4, hash, std::min(length, kMaxReproHash));
  std::u16string text;
  for (size_t i = 0; i < got; ++i) AppendHex(text, hash[i], 2);
  if (got < length && got == kMaxReproHash) text += u"…";
  return text;
}

std::u16string Contents(FileReader& file, const DebugEntry& entry, PogoCounter& pogo) {
  bool whole = false;
  switch (entry.Type) {
    case kDebugTypeCodeView: {
      const CodeView cv = ReadCodeView(file, entry);
      if (cv.key.empty()) return cv.format;
      return cv.format + u" " + cv.key + u" " + cv.path;
    }
    case kDebugTypeRepro:
      return ReproHash(file, entry);
    case kDebugTypeExDllCharacteristics: {
      const uint32_t flags = DataU32(file, entry, 0, whole);
      return whole ? ExDllCharacteristicsText(flags) : std::u16string();
    }
    case kDebugTypePogo: {
      const uint32_t signature = DataU32(file, entry, 0, whole);
      if (!whole) return {};
      const PogoWalked counted = pogo.Count(file, entry);
      return FourCc(signature) + (counted.more ? u"，超过 " : u"，") +
             Decimal(static_cast<uint32_t>(counted.records)) + u" 条记录";
    }
    default:
      return {};
  }
}

}  // namespace

DebugEntry ReadDebugEntry(MappedReader& mapped, uint64_t rva) {
  uint8_t b[kDebugDirectoryEntrySize] = {};
  mapped.ReadAt(rva, b, sizeof b);
  return {LoadU32(b),      LoadU32(b + 4),  LoadU16(b + 8),  LoadU16(b + 10),
          LoadU32(b + 12), LoadU32(b + 16), LoadU32(b + 20), LoadU32(b + 24)};
}

std::u16string DebugTypeName(uint32_t type) {
  static constexpr const char16_t* kNames[] = {
      nullptr,       u"COFF",        u"CODEVIEW",
      u"FPO",        u"MISC",        u"EXCEPTION",
      u"FIXUP",      u"OMAP_TO_SRC", u"OMAP_FROM_SRC",
      u"BORLAND",    u"RESERVED10",  u"CLSID",
      u"VC_FEATURE", u"POGO",        u"ILTCG",
      u"MPX",        u"REPRO",       u"EMBEDDED_PORTABLE_PDB",
      u"SPGO",       u"PDBCHECKSUM", u"EX_DLLCHARACTERISTICS",
  };
  if (type < std::size(kNames) && kNames[type] != nullptr) return kNames[type];
  return Decimal(type);
}

std::u16string ExDllCharacteristicsText(uint32_t flags) {
  static constexpr const char16_t* kNames[] = {
      u"CET_COMPAT",
      u"CET_COMPAT_STRICT_MODE",
      u"CET_SET_CONTEXT_IP_VALIDATION_RELAXED_MODE",
      u"CET_DYNAMIC_APIS_ALLOW_IN_PROC",
      u"CET_RESERVED_1",
      u"CET_RESERVED_2",
      u"FORWARD_CFI_COMPAT",
      u"HOTPATCH_COMPATIBLE",
  };
  std::u16string text;
  for (uint32_t bit = 0; bit < 32; ++bit) {
    if ((flags & (uint32_t{1} << bit)) == 0) continue;
    if (!text.empty()) text += u" | ";
    if (bit < std::size(kNames)) {
      text += kNames[bit];
    } else {
      text += u"0x";
      AppendHex(text, uint32_t{1} << bit, 8);
    }
  }
  return text;
}

bool HasReproEntry(ImageContext& image) {
  bool repro = false;
  WalkEntries(image, [&](const DebugEntry& e, FailureCount&, ListingResult&) {
    repro = e.Type == kDebugTypeRepro;
    return repro ? Visited::kStop : Visited::kPassed;
  });
  return repro;
}

ListingResult ListDebugDirectory(ImageContext& image, RowSink& sink) {
  PogoCounter pogo;
  return WalkEntries(image, [&](const DebugEntry& e, FailureCount& failures,
                                ListingResult& result) {
    const std::u16string where =
        e.AddressOfRawData != 0 ? image.Map().DescribeLocation(e.AddressOfRawData) : u"";
    const std::u16string name = DebugTypeName(e.Type), contents = Contents(image.File(), e, pogo);
    const HexText flags = Hex8Text(e.Characteristics), stamp = Hex8Text(e.TimeDateStamp),
                  major = Hex4Text(e.MajorVersion), minor = Hex4Text(e.MinorVersion),
                  type = Hex8Text(e.Type), size = Hex8Text(e.SizeOfData),
                  rva = Hex8Text(e.AddressOfRawData), raw = Hex8Text(e.PointerToRawData);
    return failures.Emit(sink,
                         std::array<CellView, 11>{flags, stamp, major, minor, type, name, size, rva,
                                                  raw, where, contents},
                         result)
               ? Visited::kRow
               : Visited::kStop;
  });
}

ListingResult ListCodeView(ImageContext& image, RowSink& sink) {
  return WalkEntries(image, [&](const DebugEntry& e, FailureCount& failures,
                                ListingResult& result) {
    if (e.Type != kDebugTypeCodeView) return Visited::kPassed;
    const CodeView cv = ReadCodeView(image.File(), e);
    const HexText raw = Hex8Text(e.PointerToRawData);
    return failures.Emit(
               sink, std::array<CellView, 6>{raw, cv.format, cv.signature, cv.age, cv.path, cv.key},
               result)
               ? Visited::kRow
               : Visited::kStop;
  });
}

ListingResult ListPogo(ImageContext& image, RowSink& sink) {
  return WalkEntries(
      image, [&](const DebugEntry& e, FailureCount& failures, ListingResult& result) {
        if (e.Type != kDebugTypePogo) return Visited::kPassed;
        bool taken = true;
        const PogoWalked walked = WalkPogo(
            image.File(), e,
            [&](uint64_t offset, uint32_t rva, uint32_t size, std::u16string_view name) {
              const std::u16string where = image.Map().DescribeLocation(rva);
              const HexText at = Hex8Text(static_cast<uint32_t>(offset)), rva_text = Hex8Text(rva),
                            size_text = Hex8Text(size);
              taken = failures.Emit(
                  sink, std::array<CellView, 5>{at, rva_text, size_text, where, name}, result);
              return taken;
            });
        if (!taken) return Visited::kStop;
        // An entry without records gave no row.
        return walked.records > 0 ? Visited::kRow : Visited::kPassed;
      });
}

}  // namespace orv
