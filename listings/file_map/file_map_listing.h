// The rows of the file map (--layout): one per range that a structure holds and one per
// gap, in file order.
#pragma once

#include <array>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// 起始, 结束 (the offset just past the range), 大小, RVA (the range's own, or where its
// first byte maps; empty where none does), 深度 (how many ranges hold it whole, outer ones
// first) and 内容 (what it is: "区段 .text", "导入表", "资源 ICON/1/0409", "未使用", …).
extern const std::array<ColumnSpec, 6> kFileMapColumns;

ListingResult ListFileMap(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kFileMapTable = RowsTable("layout", kFileMapColumns, ListFileMap);

}  // namespace orv
