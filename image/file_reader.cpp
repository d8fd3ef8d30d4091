#include "file_reader.h"

#include <algorithm>
#include <cstring>

namespace orv {

void ReadZeroFilled(FileReader& file, uint64_t offset, uint8_t* out, size_t size) {
  std::memset(out, 0, size);
  file.ReadAt(offset, out, size);
}

size_t MemoryReader::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  if (offset >= size_) return 0;
  size_t count = std::min<uint64_t>(size, size_ - offset);
  std::memcpy(out, data_ + offset, count);
  return count;
}

BlockCacheReader::BlockCacheReader(FileReader& file) : file_(file), size_(file.Size()) {}

const BlockCacheReader::Block& BlockCacheReader::Fetch(uint64_t start) {
  Block* victim = &blocks_[0];
  for (Block& block : blocks_) {
    if (block.start == start) {
      block.last_use = ++clock_;
      return block;
    }
    if (block.last_use < victim->last_use) victim = &block;
  }
  victim->bytes.resize(kBlockSize);
  victim->start = start;
  victim->length = file_.ReadAt(start, victim->bytes.data(), kBlockSize);
  victim->last_use = ++clock_;
  return *victim;
}

size_t BlockCacheReader::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  // A large read gains nothing from the cache.
  if (size >= kBlockSize) return file_.ReadAt(offset, out, size);
  size_t delivered = 0;
  while (delivered < size) {
    uint64_t position = offset + delivered;
    if (position < offset || position >= size_) break;
    uint64_t start = position - position % kBlockSize;
    const Block& block = Fetch(start);
    size_t within = static_cast<size_t>(position - start);
    if (within >= block.length) break;
    size_t count = std::min(size - delivered, block.length - within);
    std::memcpy(out + delivered, block.bytes.data() + within, count);
    delivered += count;
    if (block.length < kBlockSize) break;
  }
  return delivered;
}

}  // namespace orv
