// The rows of the resource table: one per data entry of the resource tree, in file order.
#pragma once

#include <array>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

extern const std::array<ColumnSpec, 8> kResourceColumns;

// Type, name, language (LANGID and locale name), data RVA, its file offset, size, code
// page and the section that holds the data. An offset that no section holds counts as a
// failed translation; data past the end of the file gives kNoticeResourceDataPastEnd.
ListingResult ListResources(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kResourceTable =
    RowsTable("resources", kResourceColumns, ListResources, kDirectoryResource);

}  // namespace orv
