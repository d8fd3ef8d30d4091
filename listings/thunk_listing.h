// What the import and delay-load listings share: reading a descriptor, translating the
// addresses a table holds, and listing a thunk array. Not for the windows: they call the
// listings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/address_map.h"
#include "image/file_reader.h"
#include "image/image_context.h"
#include "listings/row_sink.h"

namespace orv {

// How a table holds its addresses: as RVAs, or as VAs (the delay-load tables of the oldest
// linkers).
enum class Addressing { kRva, kVa };

// The file offset of an address held in a table.
Translated<uint32_t> AddressToOffset(AddressMap& map, Addressing addressing, uint64_t address);
// Its RVA: itself, or a VA less the image base.
Translated<uint32_t> AddressToRva(AddressMap& map, Addressing addressing, uint64_t address);

// Reads `size` bytes of the image as the loader maps it at `rva`, zero where nothing is
// mapped; false when all are zero, which ends a descriptor table.
bool ReadDescriptorBytes(ImageContext& image, uint32_t rva, uint8_t* bytes, size_t size);

// One row per thunk of the array at `address`, up to a zero thunk: its RVA, its offset, its
// value, and the hint and name of the entry it addresses or "序号" and the ordinal. Each
// thunk is read where the loader maps it, so an array that runs out of its section's raw
// data ends there. A PE32 thunk is 4 bytes with the ordinal flag in bit 31, a PE32+ thunk 8
// bytes with it in bit 63.
void ListThunkArray(ImageContext& image, Addressing addressing, uint64_t address, RowSink& sink,
                    FailureCount& failures, ListingResult& result);

}  // namespace orv
