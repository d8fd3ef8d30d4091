/*
 * Reads the load configuration by way of one field table, kFields, in which the order and widths
 * of the entries alone give the offsets. ReadLoadConfig turns the bytes into values with a mark
 * for each field that is held, and the listings take what they need from it by name. One listing
 * shows the fields themselves; the other two follow a pointer and a count to a table elsewhere in
 * the image. Nothing is cached: each listing call reads the structure again.
 */
#include "listings/directories/load_config_listing.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "image/pe_format.h"
#include "image/text.h"
#include "listings/directories/directory_span.h"

namespace orv {

const std::array<ColumnSpec, 3> kLoadConfigColumns = {{
    {u"字段", 230, 40},
    {u"值", 130, 16},
    {u"含义", 300, 0},
}};

const std::array<ColumnSpec, 3> kSafeSehColumns = {{
    {u"偏移", 75, 8},
    {u"RVA", 75, 8},
    {u"位置", 80, 8},
}};

const std::array<ColumnSpec, 5> kCfgFunctionColumns = {{
    {u"偏移", 75, 8},
    {u"RVA", 75, 8},
    {u"元数据", 60, 2},
    {u"标志", 200, 24},
    {u"位置", 80, 8},
}};

namespace {

// kSize, kCount and kVa are all as wide as a pointer and differ only in the meaning shown: none
// for a size, the decimal number for a count, and the place it points at for a VA.
enum class Kind { kU16, kU32, kSize, kCount, kVa };
enum class Layout { kBoth, kPe32, kPe32Plus };

// One member of the structure. The default layout lets the table name a layout only for the field
// whose place differs.
struct Field {
  const char16_t* name;
  Kind kind;
  Layout layout = Layout::kBoth;
};

// The newest layout, in the format's order; the two layouts differ in their pointers'
// width and in where ProcessAffinityMask lies.
constexpr Field kFields[] = {
    {u"Size", Kind::kU32},
    {u"TimeDateStamp", Kind::kU32},
    {u"MajorVersion", Kind::kU16},
    {u"MinorVersion", Kind::kU16},
    {u"GlobalFlagsClear", Kind::kU32},
    {u"GlobalFlagsSet", Kind::kU32},
    {u"CriticalSectionDefaultTimeout", Kind::kU32},
    {u"DeCommitFreeBlockThreshold", Kind::kSize},
    {u"DeCommitTotalFreeThreshold", Kind::kSize},
    {u"LockPrefixTable", Kind::kVa},
    {u"MaximumAllocationSize", Kind::kSize},
    {u"VirtualMemoryThreshold", Kind::kSize},
    {u"ProcessAffinityMask", Kind::kSize, Layout::kPe32Plus},
    {u"ProcessHeapFlags", Kind::kU32},
    {u"ProcessAffinityMask", Kind::kSize, Layout::kPe32},
    {u"CSDVersion", Kind::kU16},
    {u"DependentLoadFlags", Kind::kU16},
    {u"EditList", Kind::kVa},
    {u"SecurityCookie", Kind::kVa},
    {u"SEHandlerTable", Kind::kVa},
    {u"SEHandlerCount", Kind::kCount},
    {u"GuardCFCheckFunctionPointer", Kind::kVa},
    {u"GuardCFDispatchFunctionPointer", Kind::kVa},
    {u"GuardCFFunctionTable", Kind::kVa},
    {u"GuardCFFunctionCount", Kind::kCount},
    {u"GuardFlags", Kind::kU32},
    {u"CodeIntegrity.Flags", Kind::kU16},
    {u"CodeIntegrity.Catalog", Kind::kU16},
    {u"CodeIntegrity.CatalogOffset", Kind::kU32},
    {u"CodeIntegrity.Reserved", Kind::kU32},
    {u"GuardAddressTakenIatEntryTable", Kind::kVa},
    {u"GuardAddressTakenIatEntryCount", Kind::kCount},
    {u"GuardLongJumpTargetTable", Kind::kVa},
    {u"GuardLongJumpTargetCount", Kind::kCount},
    {u"DynamicValueRelocTable", Kind::kVa},
    {u"CHPEMetadataPointer", Kind::kVa},
    {u"GuardRFFailureRoutine", Kind::kVa},
    {u"GuardRFFailureRoutineFunctionPointer", Kind::kVa},
    {u"DynamicValueRelocTableOffset", Kind::kU32},
    {u"DynamicValueRelocTableSection", Kind::kU16},
    {u"Reserved2", Kind::kU16},
    {u"GuardRFVerifyStackPointerFunctionPointer", Kind::kVa},
    {u"HotPatchTableOffset", Kind::kU32},
    {u"Reserved3", Kind::kU32},
    {u"EnclaveConfigurationPointer", Kind::kVa},
    {u"VolatileMetadataPointer", Kind::kVa},
    {u"GuardEHContinuationTable", Kind::kVa},
    {u"GuardEHContinuationCount", Kind::kCount},
    {u"GuardXFGCheckFunctionPointer", Kind::kVa},
    {u"GuardXFGDispatchFunctionPointer", Kind::kVa},
    {u"GuardXFGTableDispatchFunctionPointer", Kind::kVa},
    {u"CastGuardOsDeterminedFailureMode", Kind::kVa},
    {u"GuardMemcpyFunctionPointer", Kind::kVa},
};
// ProcessAffinityMask is counted twice, once per layout, so one slot of the value arrays stays
// unused for a given image.
constexpr size_t kFieldCount = std::size(kFields);
// Sizes the read buffer, so it must be no smaller than what NewestLoadConfigSize adds up for
// PE32+. A field added to kFields needs this raised with it.
constexpr uint32_t kNewestSize64 = 0x140;

// The default covers the three pointer-sized kinds; a new kind of fixed width needs a case of its
// own.
uint32_t Width(Kind kind, bool wide) {
  switch (kind) {
    case Kind::kU16:
      return 2;
    case Kind::kU32:
      return 4;
    default:
      return wide ? 8 : 4;
  }
}

// For a field of one layout the comparison yields true when that layout is the image's: a kPe32
// field gives false == wide, which holds just for PE32.
bool InLayout(const Field& field, bool wide) {
  return field.layout == Layout::kBoth || (field.layout == Layout::kPe32Plus) == wide;
}

// The structure as the file holds it: each field's value, and how far the fields reach.
struct LoadConfig {
  bool present = false;
  // Set only once the table has been found; until then it is false even for a PE32+ image, and no
  // field is held.
  bool wide = false;
  uint32_t size = 0;    // the Size field
  uint32_t extent = 0;  // the bytes whose fields are shown
  std::array<uint64_t, kFieldCount> values{};
  // False for a field of the other layout, one past the extent, or one that the file does not hold
  // whole.
  std::array<bool, kFieldCount> held{};

  // Looks only at held fields, so a name listed twice resolves to the image's own layout. A field
  // that is not held gives 0 just like one that stores 0, and callers treat both as absent.
  uint64_t Value(std::u16string_view name) const {
    for (size_t i = 0; i < kFieldCount; ++i) {
      if (held[i] && name == kFields[i].name) return values[i];
    }
    return 0;
  }
};

LoadConfig ReadLoadConfig(ImageContext& image, FailureCount& failures) {
  LoadConfig config;
  const DirectorySpan span = FindDirectorySpan(image, kDirectoryLoadConfig, failures);
  config.present = span.present;
  // An entry whose RVA lies in no section's raw data still counts as present, but has no fields to
  // show.
  if (!span.present || !span.found) return config;
  config.wide = image.Format() == ImageFormat::kPe32Plus;
  uint8_t bytes[kNewestSize64] = {};
  // The fields that the file holds for the image: a structure cut by its section's raw
  // data ends there.
  const uint32_t newest = NewestLoadConfigSize(image.Format());
  image.Mapped().ReadAt(span.rva, bytes, newest);
  // How many of the bytes come from the file; the rest of the buffer must not be shown as fields.
  const auto got = static_cast<size_t>(image.Mapped().FileBacked(span.rva, newest));
  config.size = LoadU32(bytes);
  // The structure's own Size decides; a Size of 0 leaves it to the directory entry.
  const uint32_t claimed = config.size != 0 ? config.size : span.size;
  // With Size 0x94 in a PE32+ image that holds the whole structure, the extent is 0x94 and
  // GuardFlags, at 0x90, is the last field held. A claim past the newest layout is cut to the
  // bytes that were read.
  config.extent = static_cast<uint32_t>(std::min<uint64_t>(claimed, got));
  uint32_t at = 0;
  for (size_t i = 0; i < kFieldCount; ++i) {
    const Field& field = kFields[i];
    // Skipped without moving `at`, since the field takes no room in this layout.
    if (!InLayout(field, config.wide)) continue;
    const uint32_t width = Width(field.kind, config.wide);
    // The Size field is always read: it says how far the others reach.
    if (i == 0 || at + width <= config.extent) {
      // Matters for the Size field, which is let in whatever the extent: if the file holds only
      // its first 2 bytes, it is not held. For the others the extent already lies within `got`.
      config.held[i] = at + width <= got;
      config.values[i] = width == 2   ? LoadU16(bytes + at)
                         : width == 4 ? LoadU32(bytes + at)
                                      : LoadU64(bytes + at);
    }
    // No padding is added: the fields as listed fall on their natural alignment in both layouts,
    // so the sum of the widths is the offset.
    at += width;
  }
  return config;
}

// The number of digits follows the field's width, so a value's size can be told from its cell.
std::u16string ValueText(Kind kind, bool wide, uint64_t value) {
  const uint32_t width = Width(kind, wide);
  if (width == 2) return Hex4(static_cast<uint32_t>(value));
  if (width == 4) return Hex8(static_cast<uint32_t>(value));
  return Hex16(value);
}

// The pointer-sized value at `va` in the file, for the security cookie.
std::u16string ValueAtVa(ImageContext& image, uint64_t va, bool wide, FailureCount& failures) {
  const Translated<uint32_t> offset = image.Map().VaToOffset(va);
  failures.Take(offset);
  // The empty text tells Meaning to leave the value out, which keeps an unreadable cookie apart
  // from one that is zero.
  if (!offset.found) return {};
  uint8_t b[8] = {};
  image.Mapped().ReadAt(image.Map().VaToRva(va).value, b, wide ? 8 : 4);
  return wide ? Hex16(LoadU64(b)) : Hex8(LoadU32(b));
}

// Special names are tested before the general kinds, since the versions and GuardFlags have kinds
// that would otherwise end with no meaning.
std::u16string Meaning(ImageContext& image, const LoadConfig& config, size_t i,
                       FailureCount& failures) {
  const Field& field = kFields[i];
  const uint64_t value = config.values[i];
  const std::u16string_view name = field.name;
  if (name == u"MajorVersion") {
    // The minor version is looked up again by name, and reads as 0 when the structure ends before
    // it.
    return Decimal64(value) + u"." + Decimal64(config.Value(u"MinorVersion"));
  }
  if (name == u"GuardFlags") return GuardFlagsText(static_cast<uint32_t>(value));
  if (field.kind == Kind::kCount) return Decimal64(value);
  // A null pointer is an unused field, so it gets neither a place nor a counted failure.
  if (field.kind != Kind::kVa || value == 0) return {};
  std::u16string meaning = DescribeVa(image, value).meaning;
  if (name == u"SecurityCookie") {
    const std::u16string cookie = ValueAtVa(image, value, config.wide, failures);
    if (!cookie.empty()) meaning += u"，值 " + cookie;
  } else if (name == u"CHPEMetadataPointer") {
    // Reads the load configuration a second time. For machines other than AMD64 and ARM64 the text
    // is empty and only the pointer's place is shown.
    const std::u16string hybrid = HybridMachineText(image);
    if (!hybrid.empty()) meaning += u"，" + hybrid;
  }
  return meaning;
}

// The RVA of a table that the structure points at, and how many entries of `stride`
// bytes the count and the file give it.
struct PointedTable {
  uint32_t rva = 0;
  uint64_t count = 0;
};

PointedTable FindPointedTable(ImageContext& image, uint64_t va, uint64_t count, uint32_t stride,
                              FailureCount& failures) {
  PointedTable table;
  // A missing table is no failure: nothing is translated or counted.
  if (va == 0 || count == 0) return table;
  const Translated<uint32_t> offset = image.Map().VaToOffset(va);
  if (!offset.found) {
    // Counted at once, because a table that cannot be found yields no row to carry the failure.
    failures.TakeNow(offset);
    return table;
  }
  table.rva = image.Map().VaToRva(va).value;
  // No directory entry gives this table a size, so the file alone bounds it. A count of 1000 with
  // stride 5 and 100 bytes left in the file gives 20 entries.
  const uint64_t fits = RecordsWithin(image.Mapped(), table.rva, UINT64_MAX, stride);
  table.count = std::min(count, fits);
  return table;
}

// Bits without a name are kept as hex, so no set bit is lost: 0x12 shows EXPORT_SUPPRESSED and
// then the hex of 0x10.
std::u16string CfgFlagsText(uint8_t flags) {
  static constexpr const char16_t* kNames[] = {u"FID_SUPPRESSED", u"EXPORT_SUPPRESSED",
                                               u"FID_LANGEXCPTHANDLER", u"FID_XFG"};
  std::u16string text;
  for (unsigned bit = 0; bit < 8; ++bit) {
    if ((flags & (1u << bit)) == 0) continue;
    if (!text.empty()) text += u" | ";
    text += bit < std::size(kNames) ? std::u16string(kNames[bit]) : u"0x" + Hex4(1u << bit);
  }
  return text;
}

}  // namespace

// Summed from kFields, so that it cannot disagree with the offsets ReadLoadConfig steps through.
uint32_t NewestLoadConfigSize(ImageFormat format) {
  const bool wide = format == ImageFormat::kPe32Plus;
  uint32_t size = 0;
  for (const Field& field : kFields) {
    if (InLayout(field, wide)) size += Width(field.kind, wide);
  }
  return size;
}

std::u16string GuardFlagsText(uint32_t flags) {
  // The first name belongs to bit 8. The null entry keeps the place of bit 21, without which the
  // names after it would each move down a bit.
  static constexpr const char16_t* kNames[] = {
      u"CF_INSTRUMENTED",
      u"CFW_INSTRUMENTED",
      u"CF_FUNCTION_TABLE_PRESENT",
      u"SECURITY_COOKIE_UNUSED",
      u"PROTECT_DELAYLOAD_IAT",
      u"DELAYLOAD_IAT_IN_ITS_OWN_SECTION",
      u"CF_EXPORT_SUPPRESSION_INFO_PRESENT",
      u"CF_ENABLE_EXPORT_SUPPRESSION",
      u"CF_LONGJUMP_TABLE_PRESENT",
      u"RF_INSTRUMENTED",
      u"RF_ENABLE",
      u"RF_STRICT",
      u"RETPOLINE_PRESENT",
      nullptr,
      u"EH_CONTINUATION_TABLE_PRESENT",
      u"XFG_ENABLED",
      u"CASTGUARD_PRESENT",
      u"MEMCPY_PRESENT",
  };
  std::u16string text;
  // Stops below the top four bits, which are a number and not flags. For example 0x10000500 gives
  // CF_INSTRUMENTED, CF_FUNCTION_TABLE_PRESENT and one byte of metadata.
  for (uint32_t bit = 0; bit < 28; ++bit) {
    if ((flags & (uint32_t{1} << bit)) == 0) continue;
    if (!text.empty()) text += u" | ";
    // Wraps for bits under 8; the test of `bit` that comes first keeps such an index from being
    // used.
    const uint32_t index = bit - 8;
    if (bit >= 8 && index < std::size(kNames) && kNames[index] != nullptr) {
      text += kNames[index];
    } else {
      text += u"0x" + Hex8(uint32_t{1} << bit);
    }
  }
  const uint32_t metadata = flags >> 28;
  if (metadata != 0) {
    if (!text.empty()) text += u" | ";
    text += u"元数据 " + Decimal(metadata) + u" 字节";
  }
  return text;
}

std::u16string HybridMachineText(ImageContext& image) {
  const uint16_t machine = image.Nt().FileHeader().Machine;
  if (machine != kMachineAmd64 && machine != kMachineArm64) return {};
  // This read's failures are dropped; ListLoadConfig has counted those of its own read, and would
  // otherwise report them twice.
  FailureCount ignored;
  const LoadConfig config = ReadLoadConfig(image, ignored);
  // Covers a null pointer and a structure too short to have the field.
  if (config.Value(u"CHPEMetadataPointer") == 0) return {};
  return machine == kMachineAmd64 ? u"ARM64EC" : u"ARM64X";
}

ListingResult ListLoadConfig(ImageContext& image, RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  const LoadConfig config = ReadLoadConfig(image, failures);
  result.present = config.present;
  for (size_t i = 0; i < kFieldCount && config.present; ++i) {
    // Besides fields past the end, this passes over the ProcessAffinityMask entry of the other
    // layout.
    if (!config.held[i]) continue;
    const std::u16string value = ValueText(kFields[i].kind, config.wide, config.values[i]),
                         meaning = Meaning(image, config, i, failures);
    if (!failures.Emit(sink, std::array<CellView, 3>{kFields[i].name, value, meaning}, result)) {
      break;
    }
  }
  const uint32_t newest = NewestLoadConfigSize(image.Format());
  // The extra row comes last, and not after a stop, when the sink wants no more rows.
  if (config.present && !result.stopped && config.size > newest) {
    const std::u16string note = u"Size 大于已知布局的 " + Hex8(newest) + u" 字节：其后的字段未列出";
    failures.Emit(sink, std::array<CellView, 3>{u"…", u"", note}, result);
  }
  result.failed_translations = failures.Total();
  return result;
}

ListingResult ListSafeSeh(ImageContext& image, RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  const LoadConfig config = ReadLoadConfig(image, failures);
  result.present = config.present;
  // A PE32+ image reports the directory as present but lists no handlers.
  if (config.present && !config.wide) {
    const PointedTable table = FindPointedTable(image, config.Value(u"SEHandlerTable"),
                                                config.Value(u"SEHandlerCount"), 4, failures);
    for (uint64_t i = 0; i < table.count; ++i) {
      // The table's RVA is widened to 64 bits by the sum, so a table near the top of the range
      // does not wrap to its start.
      const uint64_t at = table.rva + 4 * i;
      uint8_t b[4] = {};
      image.Mapped().ReadAt(at, b, sizeof b);
      const uint32_t rva = LoadU32(b);
      const std::u16string where = image.Map().DescribeLocation(rva);
      // Must run before Emit, which settles the failures taken for this row.
      const HexText offset = Hex8Text(OffsetOfRecord(image, at, failures)),
                    rva_text = Hex8Text(rva);
      if (!failures.Emit(sink, std::array<CellView, 3>{offset, rva_text, where}, result)) break;
    }
  }
  result.failed_translations = failures.Total();
  return result;
}

ListingResult ListCfgFunctions(ImageContext& image, RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  const LoadConfig config = ReadLoadConfig(image, failures);
  result.present = config.present;
  if (config.present) {
    const auto flags = static_cast<uint32_t>(config.Value(u"GuardFlags"));
    // The stride depends on GuardFlags: a top digit of 1 makes entries of 5 bytes. If the
    // structure ends before that field, the flags read as 0 and entries are bare RVAs of 4 bytes.
    const uint32_t metadata = flags >> 28, stride = 4 + metadata;
    const PointedTable table =
        FindPointedTable(image, config.Value(u"GuardCFFunctionTable"),
                         config.Value(u"GuardCFFunctionCount"), stride, failures);
    for (uint64_t i = 0; i < table.count; ++i) {
      const uint64_t at = table.rva + uint64_t{stride} * i;
      // Room for the widest entry, as four bits of metadata size allow at most 15 bytes after the
      // RVA.
      uint8_t b[4 + 15] = {};
      image.Mapped().ReadAt(at, b, stride);
      const uint32_t rva = LoadU32(b);
      std::u16string bytes;
      // Keeps the last two of the eight digits, so a byte 0x02 shows as "02" and several bytes run
      // together.
      for (uint32_t k = 0; k < metadata; ++k) bytes += Hex8(b[4 + k]).substr(6);
      // Only the first metadata byte is read as flags; further ones appear just in the byte cell.
      // With no metadata there is no such byte, and the cell stays empty.
      const std::u16string names = metadata != 0 ? CfgFlagsText(b[4]) : u"",
                           where = image.Map().DescribeLocation(rva);
      const HexText offset = Hex8Text(OffsetOfRecord(image, at, failures)),
                    rva_text = Hex8Text(rva);
      if (!failures.Emit(sink, std::array<CellView, 5>{offset, rva_text, bytes, names, where},
                         result)) {
        break;
      }
    }
  }
  result.failed_translations = failures.Total();
  return result;
}

}  // namespace orv
