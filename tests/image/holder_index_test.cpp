// The holder of each value among ranges that nest and overlap, by the caller's order, and
// where the holder changes.
#include "image/holder_index.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv {
namespace {

// 0: [10, 50), 1: [20, 30) inside it, 2: [25, 60) across its end, 3: empty, 4: [70, 80).
const std::vector<HolderIndex::Range> kRanges = {{10, 50}, {20, 30}, {25, 60}, {40, 40}, {70, 80}};

TEST(HolderIndex, FindsTheFirstHolderByTheOrderGiven) {
  HolderIndex lowest;
  lowest.Build(kRanges);
  HolderIndex highest;
  highest.Build(kRanges, [](uint32_t a, uint32_t b) { return a > b; });
  const struct {
    uint64_t value;
    uint32_t lowest, highest;
  } cases[] = {
      {9, HolderIndex::kNone, HolderIndex::kNone},
      {10, 0, 0},
      {22, 0, 1},
      {27, 0, 2},
      {30, 0, 2},
      {40, 0, 2},  // the empty range holds nothing
      {50, 2, 2},
      {60, HolderIndex::kNone, HolderIndex::kNone},
      {79, 4, 4},
      {80, HolderIndex::kNone, HolderIndex::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lowest.Find(c.value), c.lowest) << c.value;
    EXPECT_EQ(highest.Find(c.value), c.highest) << c.value;
  }
}

// A break is where the holder changes, not every end: range 1 inside range 0 makes none
// for the lowest index.
TEST(HolderIndex, BreaksWhereTheHolderChanges) {
  HolderIndex lowest;
  lowest.Build(kRanges);
  EXPECT_EQ(lowest.NextBreak(0), 10u);
  EXPECT_EQ(lowest.NextBreak(10), 50u);
  EXPECT_EQ(lowest.NextBreak(50), 60u);
  EXPECT_EQ(lowest.NextBreak(75), 80u);
  EXPECT_EQ(lowest.NextBreak(80), UINT64_MAX);
}

}  // namespace
}  // namespace orv
