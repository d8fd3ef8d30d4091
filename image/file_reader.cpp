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

BlockCacheReader::Block* BlockCacheReader::Find(uint64_t offset, size_t size) {
  // Reads come in runs from one block: the last one found is asked first.
  if (recent_ != nullptr && recent_->Holds(offset, size)) return recent_;
  for (Block& block : blocks_) {
    if (block.Holds(offset, size)) {
      recent_ = &block;
      return &block;
    }
  }
  return nullptr;
}

size_t BlockCacheReader::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  // Nearly every read is small and wholly inside a block already held: it costs a
  // look-up and a copy.
  Block* block = Find(offset, size);
  if (block == nullptr) return ReadThroughBlocks(offset, out, size);
  block->last_use = ++clock_;
  std::memcpy(out, block->bytes.data() + (offset - block->start), size);
  return size;
}

size_t BlockCacheReader::ReadThroughBlocks(uint64_t offset, uint8_t* out, size_t size) {
  // A large read gains nothing from the cache, and nothing lies past the end.
  if (size >= kBlockSize) return file_.ReadAt(offset, out, size);
  if (offset >= size_) return 0;
  // A read that goes on where a held run ends, or runs past its end, reads ahead; any
  // other fetches what it asks for.
  size_t fetch = size;
  Block* oldest = &blocks_[0];
  for (Block& block : blocks_) {
    if (block.last_use < oldest->last_use) oldest = &block;
    if (block.start != UINT64_MAX && offset >= block.start &&
        offset - block.start <= block.fetched + kRunGap) {
      fetch = std::max(fetch, std::min(kBlockSize, 2 * block.fetched));
    }
  }
  fetch = static_cast<size_t>(std::min<uint64_t>(fetch, size_ - offset));
  Block& block = *oldest;
  if (block.bytes.size() < kBlockSize) block.bytes.resize(kBlockSize);
  block.start = offset;
  block.fetched = fetch;
  block.length = file_.ReadAt(offset, block.bytes.data(), fetch);
  block.last_use = ++clock_;
  recent_ = &block;
  const size_t count = std::min(size, block.length);
  std::memcpy(out, block.bytes.data(), count);
  return count;
}

}  // namespace orv
