/*
 * Walks a thunk array in the file and sends the sink one row of text per thunk. ListThunkArray
 * moves by file offset: it maps each thunk's offset back to an RVA for display and, for an import
 * by name, maps the address held in the thunk to the entry with the hint and name. Failed
 * translations are counted in the caller's FailureCount, and the row still goes out.
 */
#include "listings/thunk_listing.h"

#include <algorithm>

#include "image/layout.h"
#include "image/messages.h"
#include "image/text.h"

namespace orv {

Translated<uint32_t> AddressToOffset(AddressMap& map, Addressing addressing, uint64_t address) {
  return addressing == Addressing::kRva ? map.RvaToOffset(static_cast<uint32_t>(address))
                                        : map.VaToOffset(address);
}

bool ReadDescriptorBytes(FileReader& file, uint64_t offset, uint8_t* bytes, size_t size) {
  ReadZeroFilled(file, offset, bytes, size);
  return std::any_of(bytes, bytes + size, [](uint8_t b) { return b != 0; });
}

void ListThunkArray(ImageContext& image, Addressing addressing, uint64_t offset, RowSink& sink,
                    FailureCount& failures, ListingResult& result) {
  FileReader& file = image.File();
  AddressMap& map = image.Map();
  const bool wide = image.Format() == ImageFormat::kPe32Plus;
  const uint32_t size = wide ? 8 : 4;
  const uint64_t ordinal_flag = wide ? kOrdinalFlag64 : kOrdinalFlag32;
  // The 64-bit offset keeps counting where the displayed one is cut to 32 bits, so an array
  // without a terminator reaches the zeros past the end of the file and stops.
  for (uint64_t thunk = offset;; thunk += size) {
    uint8_t bytes[8];
    ReadZeroFilled(file, thunk, bytes, size);
    const uint64_t value = wide ? LoadU64(bytes) : LoadU32(bytes);
    if (value == 0) break;
    const auto thunk_offset = static_cast<uint32_t>(thunk);
    const HexText rva = Hex8Text(failures.Take(map.OffsetToRva(thunk_offset)));
    const HexText offset_text = Hex8Text(thunk_offset);
    const HexText value_text = wide ? Hex16Text(value) : Hex8Text(static_cast<uint32_t>(value));
    // Bits 30-0 hold the ordinal or the name entry's RVA, whatever bits 31-62 of a PE32+
    // thunk hold; a VA takes every bit below the flag.
    const uint32_t low_bits = static_cast<uint32_t>(value) & ~kOrdinalFlag32;
    std::array<CellView, 5> cells = {rva, offset_text, value_text, {}, {}};
    char16_t name[kMaxNarrowString];
    // Declared ahead of the branches, like the name buffer, so that both still exist when Emit
    // reads the cells.
    HexText hint_or_ordinal = Hex4Text(low_bits);
    if (value & ordinal_flag) {
      cells[3] = kOrdinalHintText;
      cells[4] = hint_or_ordinal;
    } else {
      // A PE32+ VA such as 0x140002000 needs the whole value; its low bits alone would give
      // 0x40002000.
      const uint64_t address = addressing == Addressing::kRva ? low_bits : value;
      const uint32_t entry = failures.Take(AddressToOffset(map, addressing, address));
      uint8_t hint[2];
      ReadZeroFilled(file, entry, hint, sizeof hint);
      hint_or_ordinal = Hex4Text(LoadU16(hint));
      cells[3] = hint_or_ordinal;
      // The name's offset is a 32-bit file offset like any other: past 4 GiB it wraps.
      cells[4] = ReadNarrowStringAt(file, static_cast<uint32_t>(entry + 2), name);
    }
    if (!failures.Emit(sink, cells, result)) break;
  }
}

}  // namespace orv
