#include "listings/fingerprints/entropy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "image/text.h"

namespace orv {

void ByteCounts::Count(const uint8_t* data, size_t size) {
  constexpr size_t kPart = 64 * 1024;
  total += size;
  while (size > 0) {
    const size_t part = std::min(size, kPart);
    // Four tables, so that a run of one value does not wait on its own count.
    uint32_t tables[4][256] = {};
    size_t i = 0;
    for (; i + 4 <= part; i += 4) {
      ++tables[0][data[i]];
      ++tables[1][data[i + 1]];
      ++tables[2][data[i + 2]];
      ++tables[3][data[i + 3]];
    }
    for (; i < part; ++i) ++tables[0][data[i]];
    for (size_t value = 0; value < 256; ++value) {
      counts[value] +=
          uint64_t{tables[0][value]} + tables[1][value] + tables[2][value] + tables[3][value];
    }
    data += part;
    size -= part;
  }
}

void ByteHistogram::Add(const uint8_t* data, size_t size) {
  // A few bytes are counted one by one: the four tables cost more to clear.
  if (size < 256) {
    for (size_t i = 0; i < size; ++i) {
      if (counts_[data[i]]++ == 0) order_[distinct_++] = data[i];
    }
    total_ += size;
    return;
  }
  ByteCounts counted;
  counted.Count(data, size);
  Add(data, size, counted);
}

void ByteHistogram::Add(const uint8_t* data, size_t size, const ByteCounts& counted) {
  std::array<bool, 256> fresh{};
  size_t new_values = 0;
  for (size_t value = 0; value < 256; ++value) {
    if (counted.counts[value] != 0 && counts_[value] == 0) {
      fresh[value] = true;
      ++new_values;
    }
    counts_[value] += counted.counts[value];
  }
  total_ += counted.total;
  // The new values take their places in the order they first come: found byte by byte
  // while many are missing, and the last few each with a search of its own, since a rare
  // one may first come far on.
  constexpr size_t kSearched = 32;
  size_t i = 0;
  for (; new_values > kSearched && i < size; ++i) {
    if (fresh[data[i]]) {
      fresh[data[i]] = false;
      order_[distinct_++] = data[i];
      --new_values;
    }
  }
  if (new_values == 0) return;
  // Each is placed among those found before it by where it first comes.
  const size_t placed = distinct_;
  std::array<const uint8_t*, 256> first{};
  for (size_t value = 0; value < 256; ++value) {
    if (!fresh[value]) continue;
    const auto* at =
        static_cast<const uint8_t*>(std::memchr(data + i, static_cast<int>(value), size - i));
    first[value] = at;
    size_t k = distinct_++;
    for (; k > placed && first[order_[k - 1]] > at; --k) order_[k] = order_[k - 1];
    order_[k] = static_cast<uint8_t>(value);
  }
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
