// Ranges of bytes of a file, [start, end), and their union in file order.
#pragma once

#include <cstdint>
#include <vector>

namespace orv {

struct ByteRange {
  uint64_t start;
  uint64_t end;
};

// `ranges` without the empty ones, sorted by start, those that overlap or touch joined.
std::vector<ByteRange> MergeRanges(std::vector<ByteRange> ranges);

}  // namespace orv
