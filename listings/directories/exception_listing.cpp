/*
 * Decodes the function table into rows, and tells for one row which function it covers. Both entry
 * points find the directory's span, choose the entry size by machine and read entries by index.
 * The unwind word of an entry either leads to a record elsewhere in the image or is itself the
 * data. One decoder serves ARM64 and ARMNT, with their differences held in a small layout table,
 * while x64 has its own.
 */
#include "listings/directories/exception_listing.h"

#include <string>

#include "image/pe_format.h"
#include "image/text.h"
#include "listings/directories/directory_span.h"

namespace orv {

const std::array<ColumnSpec, 9> kExceptionColumns = {{
    {u"BeginAddress", 90, 8},
    {u"EndAddress", 90, 8},
    {u"UnwindInfo", 90, 8},
    {u"形式", 100, 11},
    {u"版本", 40, 2},
    {u"标志", 200, 8},
    {u"代码数", 50, 3},
    {u"函数长度", 75, 8},
    {u"位置", 80, 8},
}};

namespace {

// The cells that depend on an entry's form; whatever a form has no value for stays empty. ARM
// entries leave `end` empty, since they store no end address.
struct Cells {
  std::u16string end, form, version, flags, codes, length;
};

// Bits from `count` up are dropped without a trace, so a caller that wants them shown must add
// them itself, as X64Cells does. With the x64 names, flags 5 gives "EHANDLER | CHAININFO".
std::u16string JoinFlags(uint32_t flags, const char16_t* const* names, int count) {
  std::u16string text;
  for (int bit = 0; bit < count; ++bit) {
    if ((flags & (1u << bit)) == 0) continue;
    if (!text.empty()) text += u" | ";
    text += names[bit];
  }
  return text;
}

// A failed translation is counted but does not stop the read, so the entry still gets its row.
uint32_t ReadU32At(ImageContext& image, uint32_t rva, FailureCount& failures) {
  // Where no section's raw data holds the record, its fields read as the loader's zeros.
  failures.Take(image.Map().RvaToOffset(rva));
  uint8_t b[4] = {};
  ReadZeroFilled(image.Mapped(), rva, b, sizeof b);
  return LoadU32(b);
}

Cells X64Cells(ImageContext& image, uint32_t begin, uint32_t end, uint32_t unwind,
               FailureCount& failures) {
  Cells cells;
  cells.end = Hex8(end);
  cells.length = Hex8(end - begin);
  // Bit 0 says that the word leads to another function table entry, so nothing is read as
  // UNWIND_INFO and version, flags and codes stay empty.
  if ((unwind & 1) != 0) {
    cells.form = u"链式";
    return cells;
  }
  static constexpr const char16_t* kFlags[] = {u"EHANDLER", u"UHANDLER", u"CHAININFO"};
  // The first four bytes hold all that is shown. A head of 0x00040619 gives version 1 from the low
  // three bits, flags 3 (EHANDLER | UHANDLER) from the next five, and 4 codes from the third byte.
  const uint32_t head = ReadU32At(image, unwind, failures);
  cells.form = u"UNWIND_INFO";
  cells.version = Decimal(head & 0x7);
  cells.flags = JoinFlags((head >> 3) & 0x1F, kFlags, 3);
  // The two flag bits without a name, kept at their place in the five-bit field: flags 9 shows
  // EHANDLER and then the hex of 8.
  const uint32_t unknown = (head >> 3) & 0x18;
  if (unknown != 0) cells.flags += (cells.flags.empty() ? u"0x" : u" | 0x") + Hex4(unknown);
  cells.codes = Decimal((head >> 16) & 0xFF);
  return cells;
}

// The packed word's own fields, after its flag and FunctionLength.
std::u16string Arm64PackedFields(uint32_t unwind) {
  // The frame size is stored in units of 16 bytes, so a field of 5 shows as 80.
  return u"RegF=" + Decimal((unwind >> 13) & 7) + u" RegI=" + Decimal((unwind >> 16) & 0xF) +
         u" H=" + Decimal((unwind >> 20) & 1) + u" CR=" + Decimal((unwind >> 21) & 3) +
         u" FrameSize=" + Decimal(((unwind >> 23) & 0x1FF) * 16);
}

std::u16string ArmNtPackedFields(uint32_t unwind) {
  // Stack Adjust counts words; its values from 0x3F4 up also fold pushes in.
  const uint32_t adjust = (unwind >> 22) & 0x3FF;
  // An adjust of 5 shows as 20 bytes; a folded value stays in raw hex, since four times it would
  // not be a stack size.
  return u"Ret=" + Decimal((unwind >> 13) & 3) + u" H=" + Decimal((unwind >> 15) & 1) + u" Reg=" +
         Decimal((unwind >> 16) & 7) + u" R=" + Decimal((unwind >> 19) & 1) + u" L=" +
         Decimal((unwind >> 20) & 1) + u" C=" + Decimal((unwind >> 21) & 1) + u" StackAdjust=" +
         (adjust < 0x3F4 ? Decimal(adjust * 4) : u"0x" + Hex4(adjust));
}

// Where ARM64's and ARM's (Thumb-2) entries differ: both are a start and one word, an
// .xdata RVA or packed data, but ARM counts lengths in halfwords, has an F bit beside X
// and E, keeps its code words one bit higher, and packs other fields.
struct ArmLayout {
  uint32_t length_unit;
  // ARM64 has no F: there the bit after E already belongs to the epilog count, so it must not be
  // shown as a flag.
  int xdata_flag_count;  // of X, E, F
  int code_words_shift;
  std::u16string (*packed_fields)(uint32_t unwind);
};
constexpr ArmLayout kArm64Layout{4, 2, 27, Arm64PackedFields};
constexpr ArmLayout kArmNtLayout{2, 3, 28, ArmNtPackedFields};

// Anything but ARM64 gets the ARMNT layout, so the machine must have passed IsArmMachine first.
const ArmLayout& ArmLayoutOf(uint16_t machine) {
  return machine == kMachineArm64 ? kArm64Layout : kArmNtLayout;
}

// The function's length in bytes, from its .xdata record's head or its packed word.
uint32_t ArmFunctionLength(uint32_t unwind, uint32_t head, const ArmLayout& layout) {
  if ((unwind & 3) == 3) return 0;  // reserved: no length
  // For ARM64 an .xdata head with length field 0x10 gives 64 bytes, and so does the packed word
  // 0x41, whose field is 0x41 >> 2 = 0x10. ARMNT would give 32 for both.
  return (unwind & 3) == 0 ? (head & 0x3FFFF) * layout.length_unit
                           : ((unwind >> 2) & 0x7FF) * layout.length_unit;
}

Cells ArmCells(ImageContext& image, uint32_t unwind, const ArmLayout& layout,
               FailureCount& failures) {
  Cells cells;
  const uint32_t flag = unwind & 3;
  if (flag == 0) {
    const uint32_t head = ReadU32At(image, unwind, failures);
    static constexpr const char16_t* kFlags[] = {u"X", u"E", u"F"};
    cells.form = u"xdata";
    cells.version = Decimal((head >> 18) & 3);
    const uint32_t flag_mask = (1u << layout.xdata_flag_count) - 1;
    cells.flags = JoinFlags((head >> 20) & flag_mask, kFlags, layout.xdata_flag_count);
    // The code words reach up to the top bit, so the shift alone isolates them.
    cells.codes = Decimal(head >> layout.code_words_shift);
    cells.length = Hex8(ArmFunctionLength(unwind, head, layout));
    return cells;
  }
  if (flag == 3) {
    // The reserved flag is shown as its number; neither a length nor packed fields are defined for
    // it.
    cells.form = u"3";
    return cells;
  }
  cells.form = flag == 1 ? u"packed" : u"packed fragment";
  cells.length = Hex8(ArmFunctionLength(unwind, 0, layout));
  cells.flags = layout.packed_fields(unwind);
  return cells;
}

bool IsArmMachine(uint16_t machine) {
  return machine == kMachineArm64 || machine == kMachineArmNt;
}

}  // namespace

ListingResult ListExceptions(ImageContext& image, RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  const DirectorySpan span = FindDirectorySpan(image, kDirectoryException, failures);
  result.present = span.present;
  const uint16_t machine = image.Nt().FileHeader().Machine;
  const bool arm = IsArmMachine(machine);
  const uint32_t entry_size = arm ? 8 : 12;
  const uint64_t count = span.Records(entry_size, image.Mapped());
  for (uint64_t i = 0; i < count; ++i) {
    // Sized for the larger entry; an ARM entry fills only the first 8 bytes.
    uint8_t b[12] = {};
    image.Mapped().ReadAt(span.RecordRva(entry_size, i), b, entry_size);
    const uint32_t begin = LoadU32(b);
    // The unwind word comes second on ARM and third on x64, where EndAddress lies between.
    const uint32_t unwind = arm ? LoadU32(b + 4) : LoadU32(b + 8);
    const Cells cells = arm ? ArmCells(image, unwind, ArmLayoutOf(machine), failures)
                            : X64Cells(image, begin, LoadU32(b + 4), unwind, failures);
    const std::u16string where = image.Map().DescribeLocation(begin);
    const HexText begin_text = Hex8Text(begin), unwind_text = Hex8Text(unwind);
    if (!failures.Emit(
            sink,
            std::array<CellView, 9>{begin_text, cells.end, unwind_text, cells.form, cells.version,
                                    cells.flags, cells.codes, cells.length, where},
            result)) {
      break;
    }
  }
  result.failed_translations = failures.Total();
  return result;
}

std::optional<ExceptionFunction> ExceptionFunctionAt(ImageContext& image, uint64_t row) {
  FailureCount failures;
  const DirectorySpan span = FindDirectorySpan(image, kDirectoryException, failures);
  const uint16_t machine = image.Nt().FileHeader().Machine;
  const bool arm = IsArmMachine(machine);
  const uint32_t entry_size = arm ? 8 : 12;
  // The same bound as the listing's loop, so that `row` means the same entry in both.
  if (!span.present || row >= span.Records(entry_size, image.Mapped())) return std::nullopt;
  uint8_t b[12] = {};
  image.Mapped().ReadAt(span.RecordRva(entry_size, row), b, entry_size);
  const uint32_t begin = LoadU32(b);
  if (!arm) {
    const uint32_t end = LoadU32(b + 4);
    // An end at or below begin gives length 0 instead of a wrapped difference, which a caller
    // would take for a huge function.
    return ExceptionFunction{begin, end > begin ? end - begin : 0};
  }
  const uint32_t unwind = LoadU32(b + 4);
  // Only a word with flag 0 is an RVA to follow; packed words carry the length themselves.
  // Failures counted here are dropped with the local counter.
  const uint32_t head = (unwind & 3) == 0 ? ReadU32At(image, unwind, failures) : 0;
  return ExceptionFunction{begin, ArmFunctionLength(unwind, head, ArmLayoutOf(machine))};
}

}  // namespace orv
