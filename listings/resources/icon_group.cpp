#include "listings/resources/icon_group.h"

#include <algorithm>
#include <cstdlib>

#include "image/pe_format.h"
#include "listings/format_notice.h"

namespace orv {

std::vector<GroupMember> ReadGroupMembers(const std::vector<uint8_t>& data, bool cursor,
                                          uint32_t& notices) {
  std::vector<GroupMember> members;
  if (data.size() < kGroupHeaderSize) return members;
  size_t count = LoadU16(&data[4]);
  if (kGroupHeaderSize + kGroupEntrySize * count > data.size()) {
    notices |= kNoticeGroupCut;
    count = (data.size() - kGroupHeaderSize) / kGroupEntrySize;
  }
  members.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = &data[kGroupHeaderSize + kGroupEntrySize * i];
    GroupMember m;
    std::copy(e, e + 12, m.raw.begin());
    if (cursor) {
      m.width = LoadU16(e);
      m.height = LoadU16(e + 2);
    } else {
      // 0 stands for 256.
      m.width = e[0] == 0 ? 256 : e[0];
      m.height = e[1] == 0 ? 256 : e[1];
      m.colors = e[2];
    }
    m.planes = LoadU16(e + 4);
    m.bit_count = LoadU16(e + 6);
    m.bytes = LoadU32(e + 8);
    m.id = static_cast<uint16_t>(LoadU16(e + 12));
    members.push_back(m);
  }
  return members;
}

IconImageHeader ReadIconImageHeader(const uint8_t* image, size_t size) {
  IconImageHeader header;
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto big_endian = [image](size_t at) {
    return uint32_t{image[at]} << 24 | uint32_t{image[at + 1]} << 16 |
           uint32_t{image[at + 2]} << 8 | image[at + 3];
  };
  if (size >= 26 && std::equal(std::begin(kPng), std::end(kPng), image)) {
    // The first chunk is IHDR: width, height, bit depth, colour type.
    header.known = true;
    header.png = true;
    header.width = big_endian(16);
    header.height = big_endian(20);
    const uint32_t depth = image[24];
    const uint32_t channels[] = {1, 0, 3, 1, 2, 0, 4};
    header.bit_count = image[25] < std::size(channels) ? depth * channels[image[25]] : 0;
    return header;
  }
  if (size >= 16 && LoadU32(image) >= 40) {
    header.known = true;
    const auto width = static_cast<int32_t>(LoadU32(image + 4));
    const auto height = static_cast<int32_t>(LoadU32(image + 8));
    header.width = static_cast<uint32_t>(std::abs(static_cast<int64_t>(width)));
    header.height = static_cast<uint32_t>(std::abs(static_cast<int64_t>(height)) / 2);
    header.bit_count = LoadU16(image + 14);
  }
  return header;
}

}  // namespace orv
