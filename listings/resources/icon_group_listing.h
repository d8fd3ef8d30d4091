// The rows of the icon and cursor groups: each GROUP_ICON and GROUP_CURSOR resource's
// entries, one image each.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

extern const std::array<ColumnSpec, 9> kIconGroupColumns;

// One entry of a group (GRPICONDIRENTRY, or its cursor form): `raw` is its first 12
// bytes as the group holds them, which an .ico file's entry starts with.
struct GroupMember {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t colors = 0;
  uint32_t planes = 0;
  uint32_t bit_count = 0;
  uint32_t bytes = 0;
  uint16_t id = 0;
  std::array<uint8_t, 12> raw{};
};

// The entries of a group's data: the 6-byte header counts them, 14 bytes each; those
// that lie past the data are left out (kNoticeGroupCut in `notices`). A cursor's width
// and height are the 16-bit values as the group holds them (the format means twice the
// height, for the mask; not every resource compiler writes it so).
std::vector<GroupMember> ReadGroupMembers(const std::vector<uint8_t>& data, bool cursor,
                                          uint32_t& notices);

// Rows of type, group (name/language), width, height, colours, planes, bit count, bytes
// and the id of the ICON or CURSOR resource that holds the image.
ListingResult ListIconGroups(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kIconGroupTable =
    RowsTable("icon groups", kIconGroupColumns, ListIconGroups);

}  // namespace orv
