// Shannon entropy in bits per byte, summed in the order in which the byte values first
// appear, as the common reader sums it, so that the texts agree to the last decimal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orv {

// How many times each byte value comes in a run of bytes, without their order: a run that
// several histograms take is counted once.
struct ByteCounts {
  std::array<uint64_t, 256> counts{};
  uint64_t total = 0;
  // Adds the bytes of `data`.
  void Count(const uint8_t* data, size_t size);
};

class ByteHistogram {
 public:
  void Add(const uint8_t* data, size_t size);
  // The same for bytes whose counts `counted` holds: only the order of the values new
  // here is read from them.
  void Add(const uint8_t* data, size_t size, const ByteCounts& counted);
  // 0 for no bytes.
  double Entropy() const;
  uint64_t Total() const { return total_; }

 private:
  std::array<uint64_t, 256> counts_{};
  std::array<uint8_t, 256> order_{};  // the values in the order they first came
  size_t distinct_ = 0;
  uint64_t total_ = 0;
};

// Three decimals: "7.215".
std::u16string EntropyText(double entropy);

}  // namespace orv
