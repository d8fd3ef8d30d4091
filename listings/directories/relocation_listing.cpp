/*
 * Walks the base relocations as a chain of blocks, each a page, a size and a run of 16-bit
 * entries. WalkBlocks owns the span, the failure count and the result; WalkEntries is a visitor on
 * top of it that steps through a block's entries. The listings and ForEachRelocation supply the
 * innermost visitor, and its false passes back through the walkers to end the walk.
 */
#include "listings/directories/relocation_listing.h"

#include <algorithm>

#include "image/pe_format.h"
#include "image/text.h"
#include "listings/directories/directory_span.h"

namespace orv {

const std::array<ColumnSpec, 6> kRelocationBlockColumns = {{
    {u"偏移", 75, 8},
    {u"VirtualAddress", 100, 8},
    {u"SizeOfBlock", 85, 8},
    {u"项数", 60, 5},
    {u"位置", 80, 8},
    {u"说明", 300, 0},
}};

const std::array<ColumnSpec, 7> kRelocationColumns = {{
    {u"页", 75, 8},
    {u"偏移", 75, 8},
    {u"值", 50, 4},
    {u"类型", 110, 11},
    {u"页内偏移", 70, 4},
    {u"目标 RVA", 75, 8},
    {u"位置", 80, 8},
}};

namespace {

// VirtualAddress and SizeOfBlock, 4 bytes each; SizeOfBlock counts this header too.
constexpr uint32_t kBlockHeader = 8;

struct Block {
  // Where the block's header lies, as against `page`, the RVA that its entries' offsets are added
  // to.
  uint64_t rva;
  uint32_t offset;  // in the file
  uint32_t page;
  uint32_t size;
  // Stays 0 for a block with a notice, which is how WalkEntries comes to list nothing of it.
  uint64_t entries;  // as the size says
  std::u16string notice;
};

// Walks the blocks; `visit(block)` false ends the walk. A block that ends the walk is
// visited with its notice, and no entry of it is listed.
template <typename Visit>
ListingResult WalkBlocks(ImageContext& image, Visit visit) {
  ListingResult result;
  FailureCount failures;
  const DirectorySpan span = FindDirectorySpan(image, kDirectoryBaseRelocation, failures);
  result.present = span.present;
  if (span.present && span.found) {
    MappedReader& mapped = image.Mapped();
    // Each block is read where the loader maps it, and starts where the file holds it.
    for (uint64_t at = 0;
         at + kBlockHeader <= span.size && RecordsWithin(mapped, span.rva + at, 1, 1) == 1;) {
      const uint64_t rva = span.rva + at;
      uint8_t b[kBlockHeader] = {};
      ReadZeroFilled(mapped, rva, b, sizeof b);
      Block block{rva, OffsetOfRecord(image, rva, failures), LoadU32(b), LoadU32(b + 4), 0, {}};
      // An all-zero header is taken as padding after the last block and ends the walk without a
      // row or notice.
      if (block.page == 0 && block.size == 0) break;
      // Such a size would make the subtraction below wrap, and a size of 0 would leave `at` where
      // it is forever.
      if (block.size < kBlockHeader) {
        block.notice = u"SizeOfBlock 小于 8，重定位到此结束";
      } else if (at + block.size > span.size) {
        block.notice = u"块超出目录末尾，重定位到此结束";
      } else {
        // A size of 12 gives two entries; an odd last byte is dropped.
        block.entries = (block.size - kBlockHeader) / 2;
      }
      // The visitor runs before the notice is tested, so the block that ends the walk still gets
      // its row.
      if (!visit(block, failures, result) || !block.notice.empty()) break;
      at += block.size;
    }
  }
  result.failed_translations = failures.Total();
  return result;
}

// Every entry of the blocks, as many as each block's size and the file hold, read where the
// loader maps it: `visit(block, rva, value, failures, result)` with the entry's own RVA and
// its 16-bit value; false ends the walk.
template <typename Visit>
ListingResult WalkEntries(ImageContext& image, Visit visit) {
  MappedReader& mapped = image.Mapped();
  return WalkBlocks(image, [&](const Block& block, FailureCount& failures, ListingResult& result) {
    const uint64_t first = block.rva + kBlockHeader;
    // The block's size may claim more entries than the file holds; the smaller number wins, and
    // the walk goes on to the next block.
    const uint64_t count =
        std::min(block.entries, RecordsWithin(mapped, first, block.entries * 2, 2));
    for (uint64_t i = 0; i < count; ++i) {
      uint8_t b[2] = {};
      ReadZeroFilled(mapped, first + 2 * i, b, sizeof b);
      if (!visit(block, first + 2 * i, LoadU16(b), failures, result)) return false;
    }
    return true;
  });
}

bool IsMips(uint16_t machine) {
  return machine == kMachineR4000 || machine == kMachineWceMipsV2 || machine == kMachineMips16 ||
         machine == kMachineMipsFpu || machine == kMachineMipsFpu16;
}
// The 32-bit machines only: ARM64 is left out, so type 5 or 7 there shows as a number.
bool IsArm(uint16_t machine) {
  return machine == kMachineArm || machine == kMachineThumb || machine == kMachineArmNt;
}
bool IsRiscV(uint16_t machine) {
  return machine == kMachineRiscV32 || machine == kMachineRiscV64 || machine == kMachineRiscV128;
}

}  // namespace

// Types 5, 7, 8 and 9 depend on the machine. One that has no meaning for the given machine falls
// through to its number, so type 5 on AMD64 gives "5".
std::u16string RelocationTypeName(uint32_t type, uint16_t machine) {
  switch (type) {
    case 0:
      return u"ABSOLUTE";
    case 1:
      return u"HIGH";
    case 2:
      return u"LOW";
    case 3:
      return u"HIGHLOW";
    case 4:
      return u"HIGHADJ";
    case 5:
      if (IsMips(machine)) return u"MIPS_JMPADDR";
      if (IsArm(machine)) return u"ARM_MOV32";
      if (IsRiscV(machine)) return u"RISCV_HIGH20";
      break;
    case 7:
      if (IsArm(machine)) return u"THUMB_MOV32";
      if (IsRiscV(machine)) return u"RISCV_LOW12I";
      break;
    case 8:
      if (IsRiscV(machine)) return u"RISCV_LOW12S";
      if (machine == 0x6232) return u"LOONGARCH32_MARK_LA";
      if (machine == 0x6264) return u"LOONGARCH64_MARK_LA";
      break;
    case 9:
      if (IsMips(machine)) return u"MIPS_JMPADDR16";
      break;
    case 10:
      return u"DIR64";
    default:
      break;
  }
  return Decimal(type);
}

// 0 means that no width is given: for ABSOLUTE, which only pads a block, but also for HIGHADJ and
// the machine-specific types. Callers must test for it before reading a slot.
uint32_t RelocationSlotWidth(uint32_t type) {
  switch (type) {
    case 1:
    case 2:
      return 2;
    case 3:
      return 4;
    case 10:
      return 8;
    default:
      return 0;
  }
}

ListingResult ListRelocationBlocks(ImageContext& image, RowSink& sink) {
  return WalkBlocks(image, [&](const Block& block, FailureCount& failures, ListingResult& result) {
    const std::u16string where = image.Map().DescribeLocation(block.page),
                         count = Decimal(static_cast<uint32_t>(block.entries));
    const HexText offset = Hex8Text(block.offset), page = Hex8Text(block.page),
                  size = Hex8Text(block.size);
    // Returns whether the sink wants more, which is what WalkBlocks expects of a visitor.
    return failures.Emit(
        sink, std::array<CellView, 6>{offset, page, size, count, where, block.notice}, result);
  });
}

ListingResult ListRelocations(ImageContext& image, RowSink& sink) {
  const uint16_t machine = image.Nt().FileHeader().Machine;
  return WalkEntries(image, [&](const Block& block, uint64_t rva, uint16_t value,
                                FailureCount& failures, ListingResult& result) {
    // The low 12 bits are the offset and the top four the type: value 0xA123 in page 0x2000 is a
    // DIR64 at RVA 0x2123.
    const uint32_t in_page = value & 0x0FFFu, target = block.page + in_page;
    const std::u16string type = RelocationTypeName(value >> 12, machine),
                         where = image.Map().DescribeLocation(target);
    const HexText page = Hex8Text(block.page),
                  offset = Hex8Text(OffsetOfRecord(image, rva, failures)),
                  value_text = Hex4Text(value), in_page_text = Hex4Text(in_page),
                  target_text = Hex8Text(target);
    return failures.Emit(
        sink,
        std::array<CellView, 7>{page, offset, value_text, type, in_page_text, target_text, where},
        result);
  });
}

// Hands over ABSOLUTE padding entries as well, so a visitor that wants real fixups must skip type
// 0. The result is dropped: an absent directory simply means no calls.
void ForEachRelocation(ImageContext& image,
                       const std::function<bool(uint32_t type, uint32_t rva)>& visit) {
  WalkEntries(image,
              [&](const Block& block, uint64_t, uint16_t value, FailureCount&, ListingResult&) {
                return visit(value >> 12u, block.page + (value & 0x0FFFu));
              });
}

}  // namespace orv
