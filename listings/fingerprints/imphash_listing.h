// The import hash: which libraries and functions the image imports, in their order, as one
// MD5 that finds its relatives.
#pragma once

#include "image/image_context.h"
#include "listings/fingerprints/file_hash_listing.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// Two rows in kFigureColumns: imphash (empty without any import) and 项数, the number
// of `library.function` items hashed. Read through the import listing itself, so the
// descriptors and thunks are those of the import table, and bounded by the windows' row
// bound over descriptors and thunks together; a third row says when that bound cut it.
ListingResult ListImphash(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kImphashTable = RowsTable("imphash", kFigureColumns, ListImphash);

}  // namespace orv
