// The rows of the string tables: every string of each STRING resource with its id.
#pragma once

#include <array>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

extern const std::array<ColumnSpec, 3> kStringTableColumns;

// Rows of language, id and text. A STRING resource named by number n holds the strings
// (n - 1) * 16 to (n - 1) * 16 + 15, each a 16-bit length and its characters; an empty
// one is left out. A string longer than the resource's data is cut to it
// (kNoticeStringCut).
ListingResult ListStringTables(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kStringTable =
    RowsTable("string table", kStringTableColumns, ListStringTables);

}  // namespace orv
