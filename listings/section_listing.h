// The rows of the section table viewer: one per section header, in file order.
#pragma once

#include <array>

#include "image/image_context.h"
#include "listings/row_sink.h"

namespace orv {

extern const std::array<ColumnSpec, 6> kSectionColumns;

// Walks the table from e_lfanew + 248 (+ 264 for PE32+) to the first all-zero header, the
// end of the file or kMaxSectionHeaders headers: name, VirtualAddress, VirtualSize,
// PointerToRawData, SizeOfRawData, Characteristics. Says when the table was cut at that
// bound.
ListingResult ListSections(ImageContext& image, RowSink& sink);

}  // namespace orv
