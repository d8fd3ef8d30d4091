#include "listings/fingerprints/entropy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "image/text.h"

namespace orv {

void ByteHistogram::Add(const uint8_t* data, size_t size) {
  // A few bytes are counted one by one: the four tables below cost more to clear.
  if (size < 256) {
    for (size_t i = 0; i < size; ++i) {
      if (counts_[data[i]]++ == 0) order_[distinct_++] = data[i];
    }
    total_ += size;
    return;
  }
  constexpr size_t kPart = 64 * 1024;
  while (size > 0) {
    const size_t part = std::min(size, kPart);
    // Four tables, so that a run of one value does not wait on its own count.
    uint32_t counts[4][256] = {};
    size_t i = 0;
    for (; i + 4 <= part; i += 4) {
      ++counts[0][data[i]];
      ++counts[1][data[i + 1]];
      ++counts[2][data[i + 2]];
      ++counts[3][data[i + 3]];
    }
    for (; i < part; ++i) ++counts[0][data[i]];
    // The values new in this part take their places in the order they first come.
    std::array<bool, 256> fresh{};
    size_t new_values = 0;
    for (size_t value = 0; value < 256; ++value) {
      const uint64_t total =
          uint64_t{counts[0][value]} + counts[1][value] + counts[2][value] + counts[3][value];
      if (total != 0 && counts_[value] == 0) {
        fresh[value] = true;
        ++new_values;
      }
      counts_[value] += total;
    }
    for (i = 0; new_values > 0 && i < part; ++i) {
      if (fresh[data[i]]) {
        fresh[data[i]] = false;
        order_[distinct_++] = data[i];
        --new_values;
      }
    }
    total_ += part;
    data += part;
    size -= part;
  }
}

void ByteHistogram::Merge(const ByteHistogram& later) {
  for (size_t i = 0; i < later.distinct_; ++i) {
    const uint8_t value = later.order_[i];
    if (counts_[value] == 0) order_[distinct_++] = value;
    counts_[value] += later.counts_[value];
  }
  total_ += later.total_;
}

double ByteHistogram::Entropy() const {
  if (total_ == 0) return 0.0;
  const double total = static_cast<double>(total_);
  double entropy = 0.0;
  for (size_t i = 0; i < distinct_; ++i) {
    const double p = static_cast<double>(counts_[order_[i]]) / total;
    entropy -= p * (std::log(p) / std::log(2.0));
  }
  return entropy;
}

std::u16string EntropyText(double entropy) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", entropy);
  return FromUtf8(text);
}

}  // namespace orv
