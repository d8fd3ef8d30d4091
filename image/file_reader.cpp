#include "file_reader.h"

#include <algorithm>
#include <cstring>

namespace orv {

std::u16string ReasonText(const FileError& error) {
  return error.kind == FileError::Kind::kNotRegularFile ? u"not a regular file"
                                                        : error.system_reason;
}

void ReadZeroFilled(FileReader& file, uint64_t offset, uint8_t* out, size_t size) {
  // Only what did not arrive is zeroed: most reads here are a few bytes, all delivered.
  const size_t arrived = file.ReadAt(offset, out, size);
  if (arrived < size) std::memset(out + arrived, 0, size - arrived);
}

size_t MemoryReader::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  if (offset >= size_) return 0;
  // No more than `size`, so it fits a size_t on a 32-bit build too.
  const size_t count = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
  std::memcpy(out, data_ + offset, count);
  return count;
}

BlockCacheReader::BlockCacheReader(FileReader& file) : file_(file), size_(file.Size()) {}

BlockCacheReader::Block* BlockCacheReader::Find(uint64_t start) {
  // Reads come in runs from one block: the last one found is asked first.
  if (recent_ != nullptr && recent_->start == start) return recent_;
  for (Block& block : blocks_) {
    if (block.start == start) {
      recent_ = &block;
      return &block;
    }
  }
  return nullptr;
}

const BlockCacheReader::Block& BlockCacheReader::Fetch(uint64_t start) {
  Block* block = Find(start);
  if (block == nullptr) {
    block = &blocks_[0];
    for (Block& other : blocks_)
      if (other.last_use < block->last_use) block = &other;
    block->bytes.resize(kBlockSize);
    block->start = start;
    block->length = file_.ReadAt(start, block->bytes.data(), kBlockSize);
    recent_ = block;
  }
  block->last_use = ++clock_;
  return *block;
}

size_t BlockCacheReader::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  // Nearly every read is small and wholly inside a block already held: it costs a
  // look-up and a copy.
  const uint64_t first = offset - offset % kBlockSize;
  const size_t first_within = static_cast<size_t>(offset - first);
  if (size <= kBlockSize - first_within) {
    Block* block = Find(first);
    if (block != nullptr && first_within < block->length && size <= block->length - first_within) {
      block->last_use = ++clock_;
      std::memcpy(out, block->bytes.data() + first_within, size);
      return size;
    }
  }
  return ReadThroughBlocks(offset, out, size);
}

size_t BlockCacheReader::ReadThroughBlocks(uint64_t offset, uint8_t* out, size_t size) {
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
