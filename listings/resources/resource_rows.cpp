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

bool ResourceRowVisitor::ReadData(const ResourceEntry& entry, Translated<uint64_t> at,
                                  size_t limit) {
  const uint64_t offset = at.value;
  size_t size = at.found ? std::min<size_t>(entry.size, limit) : 0;
  if (at.found && offset + entry.size > file_size_) {
    rows_.notices |= kNoticeResourceDataPastEnd;
    // What the file does not hold is not shown: a size read from the file must not make
    // a few bytes of it into rows of zeros, once for every entry that names them.
    size = static_cast<size_t>(
        std::min<uint64_t>(size, file_size_ > offset ? file_size_ - offset : 0));
  }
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
