#include "address_map.h"

#include <algorithm>
#include <queue>
#include <utility>

#include "layout.h"
#include "messages.h"

namespace orv {

AddressMap::AddressMap(FileReader& file, uint32_t image_base, OutOfRangeNotice notice)
    : file_(file), image_base_(image_base), notice_(std::move(notice)) {}

void AddressMap::Load() {
  if (loaded_) return;
  loaded_ = true;
  IMAGE_DOS_HEADER dos = ReadDosHeader(file_);
  e_lfanew_ = dos.e_lfanew;
  table_offset_ = SectionTableOffset(dos);
  SectionWalk walk(file_, table_offset_);
  IMAGE_SECTION_HEADER header{};
  bool more = walk.NextSectionHeader(header);
  first_ = header;
  while (more) {
    sections_.push_back(header);
    more = walk.NextSectionHeader(header);
  }
}

void AddressMap::FirstHolderIndex::Build(const std::vector<Range>& ranges) {
  std::vector<uint32_t> order;
  order.reserve(ranges.size());
  for (uint32_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].lo < ranges[i].hi) order.push_back(i);  // a wrapped bound holds nothing
  }
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return ranges[a].lo < ranges[b].lo; });
  starts_.clear();
  holder_.clear();
  for (uint32_t i : order) {
    starts_.push_back(ranges[i].lo);
    starts_.push_back(ranges[i].hi);
  }
  std::sort(starts_.begin(), starts_.end());
  starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());

  // Sweep the breakpoints; the heap holds the open ranges, smallest index on top.
  std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> open;
  size_t next = 0;
  holder_.reserve(starts_.size());
  for (uint32_t at : starts_) {
    while (next < order.size() && ranges[order[next]].lo == at) open.push(order[next++]);
    while (!open.empty() && ranges[open.top()].hi <= at) open.pop();
    holder_.push_back(open.empty() ? -1 : static_cast<int64_t>(open.top()));
  }
}

int64_t AddressMap::FirstHolderIndex::Find(uint32_t value) const {
  auto after = std::upper_bound(starts_.begin(), starts_.end(), value);
  if (after == starts_.begin()) return -1;
  return holder_[static_cast<size_t>(after - starts_.begin()) - 1];
}

void AddressMap::BuildIndex(Kind kind) {
  if (built_[kind]) return;
  built_[kind] = true;
  std::vector<FirstHolderIndex::Range> ranges;
  ranges.reserve(sections_.size());
  for (const IMAGE_SECTION_HEADER& s : sections_) {
    switch (kind) {
      case kRaw:
        ranges.push_back({s.PointerToRawData, s.PointerToRawData + s.SizeOfRawData});
        break;
      case kVa: {
        uint32_t lo = image_base_ + s.VirtualAddress;
        ranges.push_back({lo, lo + s.SizeOfRawData});
        break;
      }
      case kVirtual:
        ranges.push_back({s.VirtualAddress, s.VirtualAddress + s.VirtualSize});
        break;
    }
  }
  indexes_[kind].Build(ranges);
}

void AddressMap::Fail() {
  if (notice_) notice_();
}

uint32_t AddressMap::OffsetToVa(uint32_t offset) {
  Load();
  // The headers map to themselves: below the section table, or below the first
  // section's raw data.
  if (offset < table_offset_ || offset < first_.PointerToRawData) return offset + image_base_;
  BuildIndex(kRaw);
  int64_t i = indexes_[kRaw].Find(offset);
  if (i < 0) {
    Fail();
    return 0;
  }
  const IMAGE_SECTION_HEADER& s = sections_[static_cast<size_t>(i)];
  return offset - s.PointerToRawData + s.VirtualAddress + image_base_;
}

uint32_t AddressMap::OffsetToRva(uint32_t offset) {
  return OffsetToVa(offset) - image_base_;
}

uint32_t AddressMap::VaToOffset(uint32_t va) {
  Load();
  uint32_t rva = va - image_base_;
  if (rva < table_offset_ || rva < first_.VirtualAddress) return rva;
  BuildIndex(kVa);
  int64_t i = indexes_[kVa].Find(va);
  if (i < 0) {
    Fail();
    return 0;
  }
  const IMAGE_SECTION_HEADER& s = sections_[static_cast<size_t>(i)];
  return va - image_base_ - s.VirtualAddress + s.PointerToRawData;
}

uint32_t AddressMap::RvaToOffset(uint32_t rva) {
  return VaToOffset(rva + image_base_);
}

std::u16string AddressMap::DescribeLocation(uint32_t rva) {
  Load();
  if (rva < kDosHeaderSize) return u"IMAGE_DOS_HEADER";
  if (rva < e_lfanew_) return u"Dos Stub";
  if (rva < table_offset_) return u"IMAGE_NT_HEADERS";
  BuildIndex(kVirtual);
  int64_t i = indexes_[kVirtual].Find(rva);
  if (i < 0) return kNoLocationText;
  return ReadSectionName(sections_[static_cast<size_t>(i)]);
}

}  // namespace orv
