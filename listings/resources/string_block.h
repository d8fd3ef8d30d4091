// The typed reader of a STRING resource: a block of sixteen strings, each a 16-bit
// length and its characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

inline constexpr uint32_t kStringsPerBlock = 16;
// Sixteen lengths and sixteen strings of at most 65,535 characters.
inline constexpr size_t kMaxStringBlockSize = kStringsPerBlock * (2 + 2 * size_t{0xFFFF});

struct StringBlock {
  std::array<std::u16string, kStringsPerBlock> strings;  // an empty one has no row
  uint32_t notices = 0;  // kNoticeStringCut: a string ran past the data, and was cut to it
};

// The strings of a block's data; those past its end are empty.
StringBlock ReadStringBlock(const std::vector<uint8_t>& data);

// The id of string `index` of the block named `block`: (block - 1) * 16 + index. Ids are
// 16 bits: block 0 wraps to the top, as the loader's arithmetic does.
inline uint32_t StringId(uint32_t block, uint32_t index) {
  return ((block - 1) * kStringsPerBlock + index) & 0xFFFF;
}

}  // namespace orv
