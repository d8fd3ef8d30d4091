// The rows of the base relocation directory (data directory entry 5): one per block, and
// one per entry of every block, which the loader applies when it rebases the image.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// The block's file offset, VirtualAddress (its page), SizeOfBlock, its count of entries,
// where the page lies, and a notice when the block ends the walk.
extern const std::array<ColumnSpec, 6> kRelocationBlockColumns;
// The page of its block, the entry's file offset, its value, its type's name, its offset in
// the page, the RVA it patches and where that lies.
extern const std::array<ColumnSpec, 7> kRelocationColumns;

// The blocks from the start of the directory to its Size. A block whose SizeOfBlock is
// below 8 or that runs past the directory ends the walk with a notice in its row; an
// all-zero block, as some linkers pad the directory, ends it silently. Not present when the
// image's Directory(5) is absent.
ListingResult ListRelocationBlocks(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kRelocationBlockTable =
    RowsTable("relocation blocks", kRelocationBlockColumns, ListRelocationBlocks);
// The entries of the same blocks, as many as each block's size and the file hold.
ListingResult ListRelocations(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kRelocationTable =
    RowsTable("relocations", kRelocationColumns, ListRelocations, kDirectoryBaseRelocation);

// Every entry of the same blocks in their order, as ListRelocations reads them: its type
// (bits 12-15) and the RVA it patches. `visit` false ends the walk.
void ForEachRelocation(ImageContext& image,
                       const std::function<bool(uint32_t type, uint32_t rva)>& visit);

// The name of relocation type `type` (bits 12-15 of an entry) on `machine`: ABSOLUTE,
// HIGH, LOW, HIGHLOW, HIGHADJ, DIR64, and the types 5, 7, 8 and 9 of the machines that give
// them a meaning; otherwise the number in decimal.
std::u16string RelocationTypeName(uint32_t type, uint16_t machine);

// How many bytes a relocation of type `type` patches at its RVA: 2 for HIGH and LOW, 4 for
// HIGHLOW, 8 for DIR64; 0 for ABSOLUTE (padding) and the types that patch instruction
// pairs or lean on the next entry.
uint32_t RelocationSlotWidth(uint32_t type);

}  // namespace orv
