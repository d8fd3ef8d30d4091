// What the listings of one kind of resource share: a visitor of the tree that reads each
// entry's data, keeps the content that its typed reader made of the last few ranges, so
// that entries which share their data are read and parsed once, and counts the bytes it
// reads afresh against a budget.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "image/image_context.h"
#include "listings/resources/resource_tree.h"
#include "listings/row_sink.h"

namespace orv {

// How many of the first `limit` bytes of `entry`, whose data lies at file offset `offset`,
// the file holds. What the file does not hold is not read: a size read from the file must
// not make a few bytes of it into rows of zeros, once for every entry that names them. An
// entry that runs past the end sets kNoticeResourceDataPastEnd in `notices`.
size_t HeldResourceBytes(const ResourceEntry& entry, uint64_t offset, size_t limit,
                         uint64_t file_size, uint32_t& notices);

// The content of the last few ranges of data (file offset and size) read.
template <typename Content>
class RangeCache {
 public:
  // The content held for the range, or null.
  const Content* Find(uint64_t offset, uint32_t size) {
    for (Slot& slot : slots_) {
      if (slot.used != 0 && slot.offset == offset && slot.size == size) {
        slot.used = ++clock_;
        return &slot.content;
      }
    }
    return nullptr;
  }
  // Keeps `content` for the range in place of the one used least recently.
  const Content& Keep(uint64_t offset, uint32_t size, Content content) {
    Slot* oldest = &slots_[0];
    for (Slot& slot : slots_) {
      if (slot.used < oldest->used) oldest = &slot;
    }
    *oldest = {++clock_, offset, size, std::move(content)};
    return oldest->content;
  }

 private:
  struct Slot {
    uint64_t used = 0;  // 0: empty
    uint64_t offset = 0;
    uint32_t size = 0;
    Content content{};
  };
  std::array<Slot, 4> slots_{};
  uint64_t clock_ = 0;
};

// A visitor that lists rows of the entries it visits: Walk runs the walk and joins what
// the rows found to what the walk found. The keys' names are read only for the entries
// that give rows, through ResourcePathText and its kin.
class ResourceRowVisitor : public ResourceVisitor {
 public:
  ResourceRowVisitor(ImageContext& image, RowSink& sink);
  ListingResult Walk();
  bool ReadsNames() const override { return false; }

 protected:
  // The file offset of the entry's data, not found where no section's raw data (nor the
  // headers) holds its RVA: then the file holds none of it, as a packer leaves a section
  // that its code fills at run time. A failed translation counts for its row.
  Translated<uint64_t> DataOffset(const ResourceEntry& entry);
  // The first `limit` bytes of the entry's data at `offset` that the file holds into
  // bytes_ (data past the end gives kNoticeResourceDataPastEnd). False, with
  // kNoticeResourceReadsCut, when the bytes read afresh in this listing would pass its
  // budget: twice the file's size and 4 MiB, and 8 times the text of the rows taken.
  bool ReadData(const ResourceEntry& entry, Translated<uint64_t> offset, size_t limit);
  // What `parse` (const std::vector<uint8_t>&) -> Content makes of the first `limit`
  // bytes of the entry's data, from `cache` when the entry's range was read last; its
  // notices join the listing's. Null when ReadData refused the read.
  template <typename Content, typename Parse>
  const Content* Read(RangeCache<Content>& cache, const ResourceEntry& entry, size_t limit,
                      Parse&& parse) {
    const Translated<uint64_t> offset = DataOffset(entry);
    // Data that the file does not hold is the same nothing, whatever its RVA.
    const uint64_t key = offset.found ? offset.value : UINT64_MAX;
    const Content* content = cache.Find(key, entry.size);
    if (content == nullptr) {
      if (!ReadData(entry, offset, limit)) return nullptr;
      content = &cache.Keep(key, entry.size, parse(bytes_));
    }
    rows_.notices |= content->notices;
    return content;
  }
  // Counts the row's failed translations and hands its cells to the sink.
  template <size_t N>
  bool Emit(const std::array<CellView, N>& cells) {
    for (const CellView& cell : cells) emitted_ += cell.size();
    return failures_.Emit(sink_, cells, rows_);
  }

  ImageContext& image_;
  RowSink& sink_;
  ListingResult rows_;
  FailureCount failures_;
  std::vector<uint8_t> bytes_;

 private:
  uint64_t file_size_;
  uint64_t read_ = 0;     // bytes of data read afresh
  uint64_t emitted_ = 0;  // code units of the rows handed on
};

// The listing of a ResourceRowVisitor type.
template <typename Rows>
ListingResult ListResourceRows(ImageContext& image, RowSink& sink) {
  Rows rows(image, sink);
  return rows.Walk();
}

}  // namespace orv
