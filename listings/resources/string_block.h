// The typed reader of a STRING resource: a block of sixteen strings, each a 16-bit
// length and its characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

inline constexpr uint32_t kStringsPerBlock = 16;
// Sixteen lengths and sixteen strings of at most 65,535 characters.
inline constexpr size_t kMaxStringBlockSize = kStringsPerBlock * (2 + 2 * size_t{0xFFFF});

struct StringBlock {
  // String `index`; an empty one has no row.
  std::u16string_view String(uint32_t index) const {
    return std::u16string_view(text).substr(starts[index], starts[index + 1] - starts[index]);
  }
  std::u16string text;  // the strings one after the other
  std::array<size_t, kStringsPerBlock + 1> starts{};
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
