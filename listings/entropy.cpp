#include "listings/entropy.h"

#include <cmath>
#include <cstdio>

#include "image/text.h"

namespace orv {

void ByteHistogram::Add(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    uint64_t& count = counts_[data[i]];
    if (count++ == 0) order_[distinct_++] = data[i];
  }
  total_ += size;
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
