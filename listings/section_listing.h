// The rows of the section table viewer: one per section header, in file order.
#pragma once

#include <array>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

extern const std::array<ColumnSpec, 6> kSectionColumns;

// NumberOfSections headers from the end of the optional header, up to the end of the
// file: name, VirtualAddress, VirtualSize, PointerToRawData (as written), SizeOfRawData,
// Characteristics. Says how many headers lay past the end of the file.
ListingResult ListSections(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kSectionTable = RowsTable("sections", kSectionColumns, ListSections);

}  // namespace orv
