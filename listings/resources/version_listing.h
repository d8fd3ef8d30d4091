// The rows of the version information: every VERSION resource's VS_FIXEDFILEINFO, every
// string of each StringFileInfo table, and VarFileInfo's Translation.
#pragma once

#include <array>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

extern const std::array<ColumnSpec, 4> kVersionColumns;

// Rows of resource (name/language), block, key and value. The blocks are walked by their
// wLength in whatever order they come; a block of wLength 0 or one that runs past its
// parent ends the walk of its parent (kNoticeVersionBlockCut), and a value longer than its
// block is cut to it (kNoticeVersionValueCut).
ListingResult ListVersionInfo(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kVersionInfoTable =
    RowsTable("version info", kVersionColumns, ListVersionInfo);

}  // namespace orv
