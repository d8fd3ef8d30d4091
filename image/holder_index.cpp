/*
 * Answers lookups by binary search over the sorted breaks that Build leaves.
 */
#include "image/holder_index.h"

namespace orv {

uint32_t HolderIndex::Find(uint64_t value) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), value);
  // Below the first break, or with no ranges built, nothing holds the value.
  if (after == starts_.begin()) return kNone;
  return holders_[static_cast<size_t>(after - starts_.begin()) - 1];
}

uint64_t HolderIndex::NextBreak(uint64_t value) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), value);
  return after == starts_.end() ? UINT64_MAX : *after;
}

}  // namespace orv
