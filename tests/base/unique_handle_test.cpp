// The owner of a handle closes each handle it holds exactly once, whichever way it lets
// go of it, and never the value that holds none.
#include "base/unique_handle.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace orv {
namespace {

std::vector<int> closed;

struct CountedTraits {
  using Value = int;
  static int None() { return -1; }
  static bool Holds(int value) { return value >= 0; }
  static void Close(int value) { closed.push_back(value); }
};
using Owner = UniqueHandleOf<CountedTraits>;

TEST(UniqueHandleOf, ClosesEachHandleOnceWhicheverWayItGoes) {
  closed.clear();
  {
    Owner empty;
    EXPECT_FALSE(empty.Valid());
    Owner first(1);
    first.Reset(2);  // closes 1
    Owner moved(std::move(first));
    EXPECT_FALSE(first.Valid());
    EXPECT_EQ(moved.Get(), 2);
    Owner target(3);
    target = std::move(moved);  // closes 3
    Owner released(4);
    EXPECT_EQ(released.Release(), 4);
    EXPECT_FALSE(released.Valid());
  }  // closes 2
  EXPECT_EQ(closed, (std::vector<int>{1, 3, 2}));
}

}  // namespace
}  // namespace orv
