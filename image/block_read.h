// Reading a range of the file a block at a time, so that what the fingerprints read of a
// file of any size takes the same small buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/file_reader.h"

namespace orv {

inline constexpr size_t kFingerprintBlock = 1024 * 1024;

// Hands `use(data, size)` the bytes of [offset, offset + length) in order, up to the end
// of the file or a read error; returns how many it handed.
template <typename Use>
uint64_t ReadInBlocks(FileReader& file, uint64_t offset, uint64_t length, Use&& use) {
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(length, kFingerprintBlock)));
  uint64_t done = 0;
  while (done < length) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length - done, block.size()));
    const size_t got = file.ReadAt(offset + done, block.data(), want);
    if (got == 0) break;
    use(static_cast<const uint8_t*>(block.data()), got);
    done += got;
    if (got < want) break;
  }
  return done;
}

}  // namespace orv
