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

Translated<uint32_t> AddressToRva(AddressMap& map, Addressing addressing, uint64_t address) {
  return addressing == Addressing::kRva ? Translated<uint32_t>{static_cast<uint32_t>(address)}
                                        : map.VaToRva(address);
}

bool ReadDescriptorBytes(ImageContext& image, uint32_t rva, uint8_t* bytes, size_t size) {
  ReadZeroFilled(image.Mapped(), rva, bytes, size);
  return std::any_of(bytes, bytes + size, [](uint8_t b) { return b != 0; });
}

void ListThunkArray(ImageContext& image, Addressing addressing, uint64_t address, RowSink& sink,
                    FailureCount& failures, ListingResult& result) {
  MappedReader& mapped = image.Mapped();
  AddressMap& map = image.Map();
  const Translated<uint32_t> start = AddressToRva(map, addressing, address);
  // A VA that no RVA reaches maps nothing.
  if (!start.found) return;
  const bool wide = image.Format() == ImageFormat::kPe32Plus;
  const uint32_t size = wide ? 8 : 4;
  const uint64_t ordinal_flag = wide ? kOrdinalFlag64 : kOrdinalFlag32;
  // Past 2^32 nothing is mapped: the array ends there.
  for (uint64_t thunk = start.value;; thunk += size) {
    uint8_t bytes[8];
    ReadZeroFilled(mapped, thunk, bytes, size);
    const uint64_t value = wide ? LoadU64(bytes) : LoadU32(bytes);
    if (value == 0) break;
    // A thunk that is not zero nearly always starts in the file; one that starts in a
    // virtual tail has no offset to show.
    const uint32_t thunk_offset = failures.Take(mapped.OffsetOf(static_cast<uint32_t>(thunk)));
    const HexText rva = Hex8Text(failures.Take(map.OffsetToRva(thunk_offset)));
    const HexText offset_text = Hex8Text(thunk_offset);
    const HexText value_text = wide ? Hex16Text(value) : Hex8Text(static_cast<uint32_t>(value));
    // Bits 30-0 hold the ordinal or the name entry's RVA, whatever bits 31-62 of a PE32+
    // thunk hold; a VA takes every bit below the flag.
    const uint32_t low_bits = static_cast<uint32_t>(value) & ~kOrdinalFlag32;
    std::array<CellView, 5> cells = {rva, offset_text, value_text, {}, {}};
    char16_t name[kMaxNarrowString];
    HexText hint_or_ordinal = Hex4Text(low_bits);
    if (value & ordinal_flag) {
      cells[3] = kOrdinalHintText;
      cells[4] = hint_or_ordinal;
    } else {
      const uint64_t entry_address = addressing == Addressing::kRva ? low_bits : value;
      failures.Take(AddressToOffset(map, addressing, entry_address));
      const Translated<uint32_t> entry = AddressToRva(map, addressing, entry_address);
      uint8_t hint[2] = {};
      if (entry.found) ReadZeroFilled(mapped, entry.value, hint, sizeof hint);
      hint_or_ordinal = Hex4Text(LoadU16(hint));
      cells[3] = hint_or_ordinal;
      // The name's RVA is 32-bit like any other: past 4 GiB it wraps.
      cells[4] = entry.found
                     ? ReadNarrowStringAt(mapped, static_cast<uint32_t>(entry.value + 2), name)
                     : CellView();
    }
    if (!failures.Emit(sink, cells, result)) break;
  }
}

}  // namespace orv
