// The typed readers of icons and cursors: a GROUP_ICON or GROUP_CURSOR resource's
// entries, and the header of one ICON or CURSOR image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv {

// A group counts at most 65,535 entries: its 6-byte header, then 14 bytes each.
inline constexpr size_t kGroupHeaderSize = 6;
inline constexpr size_t kGroupEntrySize = 14;
inline constexpr size_t kMaxGroupSize = kGroupHeaderSize + kGroupEntrySize * 0xFFFF;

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

// What the header of an icon's or cursor's image says of it: a PNG's IHDR, or a DIB's
// BITMAPINFOHEADER, whose height counts the mask too. A cursor's image starts with its
// hotspot, 4 bytes.
struct IconImageHeader {
  bool known = false;  // false: neither a PNG nor a DIB header
  bool png = false;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bit_count = 0;
};
IconImageHeader ReadIconImageHeader(const uint8_t* image, size_t size);

}  // namespace orv
