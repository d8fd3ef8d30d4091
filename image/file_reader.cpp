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
  if (offset >= size_ || size == 0) return 0;
  // No more than `size`, so it fits a size_t on a 32-bit build too.
  const size_t count = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
  std::memcpy(out, data_ + offset, count);
  return count;
}

BlockCacheReader::BlockCacheReader(FileReader& file) : file_(file), size_(file.Size()) {}

size_t BlockCacheReader::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  // An empty read may come with no buffer at all (the data of an empty vector).
  if (size == 0) return 0;
  // Nearly every read is small and wholly inside a stretch already held, most often the
  // one read last: it costs a look-up and a copy.
  asked_ += size;
  const uint64_t last = offset + size;
  if (last < offset) return ReadThroughBlocks(offset, out, size);
  Block* block = recent_;
  if (block == nullptr || !block->Holds(offset, last)) {
    block = nullptr;
    for (Block& other : blocks_) {
      if (other.Holds(offset, last)) {
        block = &other;
        break;
      }
    }
    if (block == nullptr) return ReadThroughBlocks(offset, out, size);
    Use(*block, size);
  }
  std::memcpy(out, block->bytes.data() + (offset - block->start), size);
  return size;
}

void BlockCacheReader::Settle(size_t pending) {
  if (recent_ != nullptr) recent_->run += asked_ - pending - settled_;
  settled_ = asked_ - pending;
}

void BlockCacheReader::Use(Block& block, size_t pending) {
  Settle(pending);
  block.last_use = ++clock_;
  recent_ = &block;
}

BlockCacheReader::Block* BlockCacheReader::Holding(uint64_t position) {
  for (Block& block : blocks_)
    if (position >= block.start && position < block.end) return &block;
  return nullptr;
}

BlockCacheReader::Block& BlockCacheReader::Fetch(uint64_t position, size_t size) {
  // A read that goes on where a held stretch ends reads ahead; any other fetches what it
  // asks for.
  uint64_t run = 0;
  Block* oldest = &blocks_[0];
  for (Block& block : blocks_) {
    if (block.last_use < oldest->last_use) oldest = &block;
    if (position >= block.start && position <= block.end + kRunGap) run = std::max(run, block.run);
  }
  uint64_t start = position;
  size_t fetch = std::max(size, static_cast<size_t>(std::min<uint64_t>(kBlockSize, 2 * run)));
  // The whole block around it, while the reads have earned it.
  if (fetched_ + kBlockSize <= 2 * asked_ + kFreeFetch) {
    start = position - position % kBlockSize;
    fetch = kBlockSize;
  }
  fetch = static_cast<size_t>(std::min<uint64_t>(fetch, size_ - start));
  Block& block = *oldest;
  if (block.bytes.size() < kBlockSize) block.bytes.resize(kBlockSize);
  block.start = start;
  block.length = file_.ReadAt(start, block.bytes.data(), fetch);
  block.end = start + block.length;
  block.run = run;
  fetched_ += block.length;
  return block;
}

size_t BlockCacheReader::ReadThroughBlocks(uint64_t offset, uint8_t* out, size_t size) {
  // A large read gains nothing from the cache.
  if (size >= kBlockSize) {
    asked_ -= size;
    return file_.ReadAt(offset, out, size);
  }
  // A run that goes on here counts what it has served.
  Settle(size);
  // Piece by piece from the stretches that hold it, or fetch them; nothing lies past the
  // end of the file.
  size_t delivered = 0;
  while (delivered < size) {
    const uint64_t position = offset + delivered;
    if (position < offset || position >= size_) break;
    const size_t wanted = size - delivered;
    Block* block = Holding(position);
    if (block == nullptr) block = &Fetch(position, wanted);
    if (block != recent_) Use(*block, wanted);
    const size_t within = static_cast<size_t>(position - block->start);
    if (within >= block->length) break;
    const size_t count = std::min(wanted, block->length - within);
    std::memcpy(out + delivered, block->bytes.data() + within, count);
    delivered += count;
  }
  return delivered;
}

}  // namespace orv
