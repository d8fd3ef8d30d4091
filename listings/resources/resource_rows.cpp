#include "listings/resources/resource_rows.h"

#include <algorithm>

#include "listings/format_notice.h"

namespace orv {

namespace {

constexpr uint64_t kFreeReads = 4 * 1024 * 1024;

}  // namespace

ResourceRowVisitor::ResourceRowVisitor(ImageContext& image, RowSink& sink)
    : image_(image), sink_(sink), file_size_(image.File().Size()) {}

ListingResult ResourceRowVisitor::Walk() {
  ListingResult walk = WalkResources(image_, *this);
  walk.rows = rows_.rows;
  walk.failed_translations += failures_.Total();
  walk.notices |= rows_.notices;
  // The walk ends early when the sink refuses a row or the reads pass their budget; only
  // the first is the sink's.
  walk.stopped = rows_.stopped;
  return walk;
}

Translated<uint64_t> ResourceRowVisitor::DataOffset(const ResourceEntry& entry) {
  const Translated<uint32_t> offset = image_.Map().RvaToOffset(entry.data_rva);
  return {failures_.Take(offset), offset.found};
}

size_t HeldResourceBytes(const ResourceEntry& entry, uint64_t offset, size_t limit,
                         uint64_t file_size, uint32_t& notices) {
  const size_t size = std::min<size_t>(entry.size, limit);
  if (offset + entry.size <= file_size) return size;
  notices |= kNoticeResourceDataPastEnd;
  return static_cast<size_t>(std::min<uint64_t>(size, file_size > offset ? file_size - offset : 0));
}

bool ResourceRowVisitor::ReadData(const ResourceEntry& entry, Translated<uint64_t> at,
                                  size_t limit) {
  const uint64_t offset = at.value;
  const size_t size =
      at.found ? HeldResourceBytes(entry, offset, limit, file_size_, rows_.notices) : 0;
  if (read_ + size > 2 * file_size_ + kFreeReads + 8 * emitted_) {
    rows_.notices |= kNoticeResourceReadsCut;
    bytes_.clear();
    return false;
  }
  read_ += size;
  bytes_.assign(size, 0);
  ReadZeroFilled(image_.File(), offset, bytes_.data(), size);
  return true;
}

}  // namespace orv
