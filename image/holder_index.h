// Which of a list of ranges [start, end) holds a value, where the ranges may nest and
// overlap: of those that hold it, the one that the caller's order puts first. Built by one
// sweep over the ranges' ends; each lookup is a binary search. The address map finds
// sections with it, the file map the innermost structure, the strings their places.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

namespace orv {

class HolderIndex {
 public:
  struct Range {
    uint64_t start;
    uint64_t end;
  };
  static constexpr uint32_t kNone = UINT32_MAX;

  // `first(a, b)`: whether range a rather than range b holds a value that both hold; by
  // default the lower index. A range whose end is not past its start holds nothing.
  template <typename First = std::less<uint32_t>>
  void Build(const std::vector<Range>& ranges, First first = First());
  // The index of the range that holds `value`, or kNone.
  uint32_t Find(uint64_t value) const;
  // The first value above `value` at which Find may give another range; UINT64_MAX past
  // the last.
  uint64_t NextBreak(uint64_t value) const;

 private:
  std::vector<uint64_t> starts_;   // where the holder changes, in order
  std::vector<uint32_t> holders_;  // the holder from starts_[i] up to starts_[i + 1]
};

template <typename First>
void HolderIndex::Build(const std::vector<Range>& ranges, First first) {
  starts_.clear();
  holders_.clear();
  std::vector<uint32_t> order;
  std::vector<uint64_t> points;
  for (uint32_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].start >= ranges[i].end) continue;
    order.push_back(i);
    points.push_back(ranges[i].start);
    points.push_back(ranges[i].end);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return ranges[a].start < ranges[b].start; });
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  // The heap holds the ranges open at each point, the holder on top; one that has ended
  // leaves it once it comes to the top.
  const auto later = [&first](uint32_t a, uint32_t b) { return first(b, a); };
  std::priority_queue<uint32_t, std::vector<uint32_t>, decltype(later)> open(later);
  size_t next = 0;
  for (uint64_t at : points) {
    while (next < order.size() && ranges[order[next]].start == at) open.push(order[next++]);
    while (!open.empty() && ranges[open.top()].end <= at) open.pop();
    const uint32_t holder = open.empty() ? kNone : open.top();
    if (!holders_.empty() && holders_.back() == holder) continue;
    starts_.push_back(at);
    holders_.push_back(holder);
  }
}

}  // namespace orv
