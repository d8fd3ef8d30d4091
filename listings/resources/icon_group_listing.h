// The rows of the icon and cursor groups: each GROUP_ICON and GROUP_CURSOR resource's
// entries, one image each.
#pragma once

#include <array>

#include "image/image_context.h"
#include "listings/resources/icon_group.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

extern const std::array<ColumnSpec, 9> kIconGroupColumns;

// The cells of one member from 宽度 on: width, height, colours, planes, bit count, bytes
// and id.
struct GroupMemberCells {
  explicit GroupMemberCells(const GroupMember& member);
  std::array<std::u16string, 7> cells;
};

// Rows of type, group (name/language), width, height, colours, planes, bit count, bytes
// and the id of the ICON or CURSOR resource that holds the image.
ListingResult ListIconGroups(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kIconGroupTable =
    RowsTable("icon groups", kIconGroupColumns, ListIconGroups);

}  // namespace orv
