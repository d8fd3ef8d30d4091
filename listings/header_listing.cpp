/*
 * Lists the file header, the optional header and the data directories as rows of text. The two
 * header listings gather their rows in a vector, whose order is the order shown, and Emit hands
 * them to the sink; the directories go to the sink straight from their loop. The optional header
 * has two layouts, so templates add the fields that both share, and ListOptionalHeader puts the
 * fields that differ between those calls.
 */
#include "listings/header_listing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "image/layout.h"
#include "image/messages.h"
#include "image/text.h"
#include "image/time_stamp.h"
#include "listings/directories/debug_listing.h"
#include "listings/directories/load_config_listing.h"
#include "listings/value_names.h"

namespace orv {

// Each set of widths fits its window's list beside a vertical scroll bar. The longest
// field names are IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP and MajorOperatingSystemVersion.
const std::array<ColumnSpec, 3> kFileHeaderColumns = {{
    {u"字段", 250, 34},
    {u"值", 70, 8},
    {u"含义", 165, 0},
}};

// 27 is the length of MajorOperatingSystemVersion, and 16 the digits that a 64-bit field such as
// the ImageBase of PE32+ takes.
const std::array<ColumnSpec, 3> kOptionalHeaderColumns = {{
    {u"字段", 190, 27},
    {u"值", 125, 16},
    {u"含义", 245, 0},
}};

const std::array<ColumnSpec, 4> kDirectoryColumns = {{
    {u"名称", 90, 8},
    {u"RVA", 90, 8},
    {u"大小", 90, 8},
    {u"所在区段", 120, 0},
}};

// Indexed by the directory's number, so the order is that of the format and an entry cannot be
// moved. ListDataDirectories reads as far as kDataDirectoryCount, which this array has to cover.
const std::array<const char16_t*, 16> kDirectoryNames = {{
    u"导出表",
    u"导入表",
    u"资源",
    u"异常",
    u"安全",
    u"重定位",
    u"调试",
    u"版权",
    u"全局指针",
    u"TLS",
    u"载入配置",
    u"绑定导入",
    u"IAT",
    u"延迟导入",
    u"COM",
    u"保留",
}};

namespace {

// A Machine that is not listed here still gets its row: the number stays in the value column and
// NameOf gives kUnknownValueText as the meaning.
const ValueName kMachines[] = {
    {0x0000, u"UNKNOWN"},     {0x014C, u"i386"},      {0x0162, u"R3000"},
    {0x0166, u"R4000"},       {0x0168, u"R10000"},    {0x0169, u"WCEMIPSV2"},
    {0x0184, u"ALPHA"},       {0x01A2, u"SH3"},       {0x01A3, u"SH3DSP"},
    {0x01A6, u"SH4"},         {0x01A8, u"SH5"},       {0x01C0, u"ARM"},
    {0x01C2, u"THUMB"},       {0x01C4, u"ARMNT"},     {0x01D3, u"AM33"},
    {0x01F0, u"POWERPC"},     {0x01F1, u"POWERPCFP"}, {0x0200, u"IA64"},
    {0x0266, u"MIPS16"},      {0x0284, u"ALPHA64"},   {0x0366, u"MIPSFPU"},
    {0x0466, u"MIPSFPU16"},   {0x0EBC, u"EBC"},       {0x5032, u"RISCV32"},
    {0x5064, u"RISCV64"},     {0x5128, u"RISCV128"},  {0x6232, u"LOONGARCH32"},
    {0x6264, u"LOONGARCH64"}, {0x8664, u"AMD64"},     {0x9041, u"M32R"},
    {0xA641, u"ARM64EC"},     {0xA64E, u"ARM64X"},    {0xAA64, u"ARM64"},
    {0xC0EE, u"CEE"},
};

// The values 4, 6 and 15 have no name here and show as kUnknownValueText.
const ValueName kSubsystems[] = {
    {0, u"UNKNOWN"},
    {1, u"NATIVE"},
    {2, u"WINDOWS_GUI"},
    {3, u"WINDOWS_CUI"},
    {5, u"OS2_CUI"},
    {7, u"POSIX_CUI"},
    {8, u"NATIVE_WINDOWS"},
    {9, u"WINDOWS_CE_GUI"},
    {10, u"EFI_APPLICATION"},
    {11, u"EFI_BOOT_SERVICE_DRIVER"},
    {12, u"EFI_RUNTIME_DRIVER"},
    {13, u"EFI_ROM"},
    {14, u"XBOX"},
    {16, u"WINDOWS_BOOT_APPLICATION"},
};

// Every bit of the file header's Characteristics, in bit order; 0x0040 is reserved.
const ValueName kFileFlags[] = {
    {0x0001, u"IMAGE_FILE_RELOCS_STRIPPED"},
    {0x0002, u"IMAGE_FILE_EXECUTABLE_IMAGE"},
    {0x0004, u"IMAGE_FILE_LINE_NUMS_STRIPPED"},
    {0x0008, u"IMAGE_FILE_LOCAL_SYMS_STRIPPED"},
    {0x0010, u"IMAGE_FILE_AGGRESSIVE_WS_TRIM"},
    {0x0020, u"IMAGE_FILE_LARGE_ADDRESS_AWARE"},
    {0x0040, u"IMAGE_FILE_16BIT_MACHINE"},
    {0x0080, u"IMAGE_FILE_BYTES_REVERSED_LO"},
    {0x0100, u"IMAGE_FILE_32BIT_MACHINE"},
    {0x0200, u"IMAGE_FILE_DEBUG_STRIPPED"},
    {0x0400, u"IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP"},
    {0x0800, u"IMAGE_FILE_NET_RUN_FROM_SWAP"},
    {0x1000, u"IMAGE_FILE_SYSTEM"},
    {0x2000, u"IMAGE_FILE_DLL"},
    {0x4000, u"IMAGE_FILE_UP_SYSTEM_ONLY"},
    {0x8000, u"IMAGE_FILE_BYTES_REVERSED_HI"},
};

// The named DllCharacteristics bits; bits 0-4 are reserved and have no name.
const ValueName kDllFlags[] = {
    {0x0020, u"HIGH_ENTROPY_VA"}, {0x0040, u"DYNAMIC_BASE"},          {0x0080, u"FORCE_INTEGRITY"},
    {0x0100, u"NX_COMPAT"},       {0x0200, u"NO_ISOLATION"},          {0x0400, u"NO_SEH"},
    {0x0800, u"NO_BIND"},         {0x1000, u"APPCONTAINER"},          {0x2000, u"WDM_DRIVER"},
    {0x4000, u"GUARD_CF"},        {0x8000, u"TERMINAL_SERVER_AWARE"},
};

// The table is taken as a reference to an array, so its length stays known for the search. The
// text for a missing name is also what SetFlagNames tests for, so both must use the same constant.
template <size_t N>
std::u16string NameOf(const ValueName (&table)[N], uint32_t value) {
  const char16_t* name = NameIn(table, value);
  return name != nullptr ? name : kUnknownValueText;
}

// The names of the set bits, in bit order, joined by " | "; a set bit without a name as
// its mask, "0x0001".
std::u16string SetFlagNames(uint16_t flags) {
  std::u16string names;
  // The mask is wider than the flags on purpose: after 0x8000 it becomes 0x10000 and ends the
  // loop, where a 16-bit one would turn to 0 and never end it.
  for (uint32_t bit = 1; bit <= 0x8000; bit <<= 1) {
    if ((flags & bit) == 0) continue;
    if (!names.empty()) names += u" | ";
    const std::u16string name = NameOf(kDllFlags, bit);
    // Flags of 0x0041 give "0x0001 | DYNAMIC_BASE": the reserved bit has no entry in kDllFlags and
    // shows as its mask.
    names += name == kUnknownValueText ? u"0x" + Hex4(bit) : name;
  }
  return names;
}

std::u16string VersionText(uint32_t major, uint32_t minor) {
  return Decimal(major) + u"." + Decimal(minor);
}

// The rows of one header, gathered and then handed over in order.
struct FieldRow {
  // Only pointed to, not copied: the names are literals or come from kFileFlags, so they outlive
  // the rows. The other two texts are built per image and owned by the row.
  const char16_t* name;
  std::u16string value;
  std::u16string meaning;
};

std::u16string Hex2(uint32_t value) {
  return std::u16string(HexText(value, 8, 2));
}

// The cells are views into `fields`, which stays alive through the whole loop. When the sink
// refuses a row the loop ends, and the result tells what was recorded up to then.
ListingResult Emit(const std::vector<FieldRow>& fields, RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  for (const FieldRow& f : fields) {
    if (!failures.Emit(sink, std::array<CellView, 3>{f.name, f.value, f.meaning}, result)) break;
  }
  return result;
}

// The fields from Magic to BaseOfCode, which both layouts share.
template <typename Optional>
void LeadingFields(const Optional& o, std::vector<FieldRow>& rows) {
  // The meaning is read from the field itself, not from the layout passed in; a value other than
  // kMagicPe32Plus shows as PE32.
  rows.push_back({u"Magic", Hex4(o.Magic), o.Magic == kMagicPe32Plus ? u"PE32+" : u"PE32"});
  // The major field's row carries the whole version in decimal, and the minor field's row leaves
  // its meaning empty. Linker bytes 0x0E and 0x1D show as 0E and 1D, with 14.29 beside the first.
  rows.push_back({u"MajorLinkerVersion", Hex2(o.MajorLinkerVersion),
                  VersionText(o.MajorLinkerVersion, o.MinorLinkerVersion)});
  rows.push_back({u"MinorLinkerVersion", Hex2(o.MinorLinkerVersion), {}});
  rows.push_back({u"SizeOfCode", Hex8(o.SizeOfCode), {}});
  rows.push_back({u"SizeOfInitializedData", Hex8(o.SizeOfInitializedData), {}});
  rows.push_back({u"SizeOfUninitializedData", Hex8(o.SizeOfUninitializedData), {}});
  rows.push_back({u"AddressOfEntryPoint", Hex8(o.AddressOfEntryPoint), {}});
  rows.push_back({u"BaseOfCode", Hex8(o.BaseOfCode), {}});
}

// The fields from SectionAlignment to DllCharacteristics, which both layouts share.
template <typename Optional>
void MiddleFields(const Optional& o, std::vector<FieldRow>& rows) {
  rows.push_back({u"SectionAlignment", Hex8(o.SectionAlignment), {}});
  rows.push_back({u"FileAlignment", Hex8(o.FileAlignment), {}});
  // The three version pairs from here on are 16-bit fields, so they take four digits where the
  // linker's bytes take two; the meaning again stands beside the major half.
  rows.push_back({u"MajorOperatingSystemVersion", Hex4(o.MajorOperatingSystemVersion),
                  VersionText(o.MajorOperatingSystemVersion, o.MinorOperatingSystemVersion)});
  rows.push_back({u"MinorOperatingSystemVersion", Hex4(o.MinorOperatingSystemVersion), {}});
  rows.push_back({u"MajorImageVersion", Hex4(o.MajorImageVersion),
                  VersionText(o.MajorImageVersion, o.MinorImageVersion)});
  rows.push_back({u"MinorImageVersion", Hex4(o.MinorImageVersion), {}});
  rows.push_back({u"MajorSubsystemVersion", Hex4(o.MajorSubsystemVersion),
                  VersionText(o.MajorSubsystemVersion, o.MinorSubsystemVersion)});
  rows.push_back({u"MinorSubsystemVersion", Hex4(o.MinorSubsystemVersion), {}});
  rows.push_back({u"Win32VersionValue", Hex8(o.Win32VersionValue), {}});
  rows.push_back({u"SizeOfImage", Hex8(o.SizeOfImage), {}});
  rows.push_back({u"SizeOfHeaders", Hex8(o.SizeOfHeaders), {}});
  rows.push_back({u"CheckSum", Hex8(o.CheckSum), {}});
  rows.push_back({u"Subsystem", Hex4(o.Subsystem), NameOf(kSubsystems, o.Subsystem)});
  rows.push_back(
      {u"DllCharacteristics", Hex4(o.DllCharacteristics), SetFlagNames(o.DllCharacteristics)});
}

// The stack and heap sizes, 32-bit in PE32 and 64-bit in PE32+, then the last two fields.
template <typename Optional, typename Format>
void TrailingFields(const Optional& o, Format hex, std::vector<FieldRow>& rows) {
  // `hex` is Hex8 or Hex16 as the caller's layout has it, so the digits shown match the width of
  // the field in the file.
  rows.push_back({u"SizeOfStackReserve", hex(o.SizeOfStackReserve), {}});
  rows.push_back({u"SizeOfStackCommit", hex(o.SizeOfStackCommit), {}});
  rows.push_back({u"SizeOfHeapReserve", hex(o.SizeOfHeapReserve), {}});
  rows.push_back({u"SizeOfHeapCommit", hex(o.SizeOfHeapCommit), {}});
  // These two are 32 bits wide in both layouts, so they do not go through `hex`.
  rows.push_back({u"LoaderFlags", Hex8(o.LoaderFlags), {}});
  rows.push_back({u"NumberOfRvaAndSizes", Hex8(o.NumberOfRvaAndSizes), {}});
}

}  // namespace

ListingResult ListFileHeader(ImageContext& image, RowSink& sink) {
  const IMAGE_FILE_HEADER& f = image.Nt().FileHeader();
  // A hybrid image says so beside its Machine, which alone names it as plain x64 or ARM64.
  std::u16string machine = NameOf(kMachines, f.Machine);
  const std::u16string hybrid = HybridMachineText(image);
  if (!hybrid.empty()) machine += u" (" + hybrid + u")";
  // The stamp is shown as a date only if HasReproEntry finds nothing. Characteristics has no
  // meaning in its own row because the rows added next spell out its bits.
  std::vector<FieldRow> rows = {
      {u"Machine", Hex4(f.Machine), machine},
      {u"NumberOfSections", Hex4(f.NumberOfSections), {}},
      // A reproducible build writes a hash of the image there, which reads as no time.
      {u"TimeDateStamp", Hex8(f.TimeDateStamp),
       HasReproEntry(image) ? std::u16string(kReproStampText)
                            : FormatCalendarTime(StampToCalendarTime(f.TimeDateStamp)) + u" UTC"},
      {u"PointerToSymbolTable", Hex8(f.PointerToSymbolTable), {}},
      {u"NumberOfSymbols", Hex8(f.NumberOfSymbols), {}},
      {u"SizeOfOptionalHeader", Hex4(f.SizeOfOptionalHeader), {}},
      {u"Characteristics", Hex4(f.Characteristics), {}},
  };
  // Each flag gets a row whether set or clear, so a sink that takes them all receives 7 + 16 = 23
  // rows. The value column holds the flag's mask, not the field: with Characteristics 0x0022, the
  // rows for 0x0002 and 0x0020 are marked as set and the other fourteen as clear.
  for (const ValueName& flag : kFileFlags) {
    const bool set = (f.Characteristics & flag.value) != 0;
    rows.push_back({flag.name, Hex4(flag.value), set ? kFlagSetText : kFlagClearText});
  }
  return Emit(rows, sink);
}

ListingResult ListOptionalHeader(ImageContext& image, RowSink& sink) {
  const NtHeaders& nt = image.Nt();
  std::vector<FieldRow> rows;
  // The layouts part after BaseOfCode: PE32 has BaseOfData and a 32-bit ImageBase where PE32+ has
  // one 64-bit ImageBase. From SectionAlignment on they agree again until the stack sizes. PE32+
  // therefore gives 29 rows and PE32 30, and the calls must keep this order for the rows to follow
  // the file.
  if (nt.IsPe32Plus()) {
    const IMAGE_OPTIONAL_HEADER64& o = nt.pe32_plus.OptionalHeader;
    LeadingFields(o, rows);
    rows.push_back({u"ImageBase", Hex16(o.ImageBase), {}});
    MiddleFields(o, rows);
    TrailingFields(o, Hex16, rows);
  } else {
    const IMAGE_OPTIONAL_HEADER32& o = nt.pe32.OptionalHeader;
    LeadingFields(o, rows);
    // BaseOfData exists in PE32 alone, which is why it is added here and not by LeadingFields.
    rows.push_back({u"BaseOfData", Hex8(o.BaseOfData), {}});
    rows.push_back({u"ImageBase", Hex8(o.ImageBase), {}});
    MiddleFields(o, rows);
    TrailingFields(o, Hex8, rows);
  }
  return Emit(rows, sink);
}

ListingResult ListDataDirectories(ImageContext& image, RowSink& sink) {
  const NtHeaders& nt = image.Nt();
  ListingResult result;
  FailureCount failures;
  // The count is the file's own; only the sixteen entries that the format has are read.
  const uint32_t count = std::min<uint32_t>(nt.NumberOfRvaAndSizes(), kDataDirectoryCount);
  // A header that counts 6 directories gives six rows, and one that counts 0x20 gives sixteen, so
  // `i` stays within kDirectoryNames.
  for (uint32_t i = 0; i < count; ++i) {
    const IMAGE_DATA_DIRECTORY& entry = nt.DataDirectory(static_cast<int>(i));
    const HexText rva = Hex8Text(entry.VirtualAddress), size = Hex8Text(entry.Size);
    std::u16string where;
    // An absent directory keeps its row, with the location left empty. The security directory is
    // told apart because its address is a file offset: looked up as an RVA, it could name a
    // section that has nothing to do with it.
    if (DirectoryPresent(entry)) {
      where = i == kDirectorySecurity ? std::u16string(kFileOffsetText)
                                      : image.Map().DescribeLocation(entry.VirtualAddress);
    }
    if (!failures.Emit(sink, std::array<CellView, 4>{kDirectoryNames[i], rva, size, where},
                       result)) {
      break;
    }
  }
  return result;
}

}  // namespace orv
