#include "address_map.h"

#include <algorithm>

#include "messages.h"

namespace orv {

AddressMap::AddressMap(FileReader& file, uint64_t image_base, ImageLayout layout)
    : file_(file), header_image_base_(image_base), layout_(layout) {}

void AddressMap::Load() {
  if (loaded_) return;
  loaded_ = true;
  const SectionTablePlace place = FindSectionTable(file_);
  format_ = place.format;
  image_base_ = Wide() ? header_image_base_ : static_cast<uint32_t>(header_image_base_);
  e_lfanew_ = place.e_lfanew;
  table_offset_ = place.offset;
  // The loader reads a raw pointer in units of 0x200 once FileAlignment is that large.
  const uint32_t raw_mask = place.file_alignment >= 0x200 ? ~uint32_t{0x1FF} : ~uint32_t{0};
  SectionWalk walk(file_, place);
  IMAGE_SECTION_HEADER header{};
  sections_.reserve(place.count);
  while (walk.NextSectionHeader(header)) {
    sections_.push_back({header.Name, header.VirtualSize, header.VirtualAddress,
                         header.SizeOfRawData, header.PointerToRawData & raw_mask});
  }
  if (!sections_.empty()) {
    first_raw_start_ = sections_[0].RawStart;
    first_virtual_address_ = sections_[0].VirtualAddress;
  }
  table_cut_ = walk.Cut();
}

ImageFormat AddressMap::Format() {
  Load();
  return format_;
}

uint64_t AddressMap::ImageBase() {
  Load();
  return image_base_;
}

void AddressMap::BuildIndex(Kind kind) {
  if (built_[kind]) return;
  built_[kind] = true;
  std::vector<HolderIndex::Range> ranges;
  ranges.reserve(sections_.size());
  for (const Section& s : sections_) {
    switch (kind) {
      case kRaw:
        ranges.push_back({s.RawStart, uint32_t{s.RawStart + s.SizeOfRawData}});
        break;
      case kVa:
        if (Wide()) {
          // RVAs, whose 64-bit sums do not wrap: a 64-bit VA is looked up by its RVA.
          ranges.push_back({s.VirtualAddress, uint64_t{s.VirtualAddress} + s.SizeOfRawData});
        } else {
          const uint32_t lo = static_cast<uint32_t>(image_base_) + s.VirtualAddress;
          ranges.push_back({lo, uint32_t{lo + s.SizeOfRawData}});
        }
        break;
      case kVirtual:
        ranges.push_back({s.VirtualAddress, uint32_t{s.VirtualAddress + s.VirtualSize}});
        break;
    }
  }
  indexes_[kind].Build(ranges);
}

Translated<uint64_t> AddressMap::OffsetToVa(uint32_t offset) {
  Load();
  uint32_t rva = offset;
  if (layout_ == ImageLayout::kMapped) {
    if (!Mapped(offset).found) return {0, false};
  } else {
    // A section's raw data holds the offset wherever the sections lie in the file; what
    // none holds maps to itself when it lies in the headers: below the section table, or
    // below the first section's raw data.
    BuildIndex(kRaw);
    const uint32_t i = indexes_[kRaw].Find(offset);
    if (i != HolderIndex::kNone) {
      const Section& s = sections_[i];
      rva = offset - s.RawStart + s.VirtualAddress;
    } else if (offset >= table_offset_ && offset >= first_raw_start_) {
      return {0, false};
    }
  }
  // A PE32 VA wraps at 2^32 like the RVA it comes from.
  return {Wide() ? image_base_ + rva : uint32_t{static_cast<uint32_t>(image_base_) + rva}, true};
}

Translated<uint32_t> AddressMap::OffsetToRva(uint32_t offset) {
  const Translated<uint64_t> va = OffsetToVa(offset);
  return {static_cast<uint32_t>(va.value - image_base_), va.found};
}

Translated<uint32_t> AddressMap::VaToRva(uint64_t va) {
  Load();
  const uint64_t rva =
      Wide() ? va - image_base_
             : uint32_t{static_cast<uint32_t>(va) - static_cast<uint32_t>(image_base_)};
  if (rva > UINT32_MAX) return Fail();
  return {static_cast<uint32_t>(rva), true};
}

Translated<uint32_t> AddressMap::VaToOffset(uint64_t va) {
  const Translated<uint32_t> found = VaToRva(va);
  if (!found.found) return Fail();
  const uint32_t rva = found.value;
  if (layout_ == ImageLayout::kMapped) return Mapped(rva);
  if (rva < table_offset_ || rva < first_virtual_address_) return {rva, true};
  BuildIndex(kVa);
  // A PE32 section's bounds are compared with the VA itself, modulo 2^32.
  const uint32_t i = indexes_[kVa].Find(Wide() ? rva : static_cast<uint32_t>(va));
  if (i == HolderIndex::kNone) return Fail();
  const Section& s = sections_[i];
  return {rva - s.VirtualAddress + s.RawStart, true};
}

Translated<uint32_t> AddressMap::RvaToOffset(uint32_t rva) {
  Load();
  return VaToOffset(Wide() ? image_base_ + rva
                           : uint32_t{static_cast<uint32_t>(image_base_) + rva});
}

MappedPlace AddressMap::Place(uint32_t rva) {
  Load();
  constexpr uint64_t kTop = uint64_t{1} << 32;
  const uint64_t to_top = kTop - rva;
  // In memory the loader has laid the image out already: the reader holds every byte of
  // it at its RVA, the zeros of the virtual tails too.
  if (layout_ == ImageLayout::kMapped) {
    const uint64_t size = file_.Size();
    if (rva >= size) return {MappedPlace::kNone, 0, to_top};
    return {MappedPlace::kFile, rva, std::min(size - rva, to_top)};
  }
  // The header area as VaToOffset bounds it: below the section table, or below the
  // first section.
  const uint64_t header_end = std::max<uint64_t>(table_offset_, first_virtual_address_);
  if (rva < header_end) return {MappedPlace::kFile, rva, std::min(header_end - rva, to_top)};
  BuildIndex(kVa);
  // A PE32 section's raw range is looked up by the VA, modulo 2^32, as VaToOffset does.
  const uint32_t key = Wide() ? rva : static_cast<uint32_t>(image_base_) + rva;
  // Past the last break of the 32-bit keys, up to where they wrap.
  uint64_t run = std::min(std::min(indexes_[kVa].NextBreak(key), kTop) - key, to_top);
  const uint32_t i = indexes_[kVa].Find(key);
  if (i != HolderIndex::kNone) {
    const Section& s = sections_[i];
    const uint32_t offset = rva - s.VirtualAddress + s.RawStart;
    // The offset is 32-bit like every translation's: where it would pass 4 GiB it wraps.
    return {MappedPlace::kFile, offset, std::min(run, kTop - offset)};
  }
  BuildIndex(kVirtual);
  run = std::min(run, std::min(indexes_[kVirtual].NextBreak(rva), kTop) - rva);
  const bool tail = indexes_[kVirtual].Find(rva) != HolderIndex::kNone;
  return {tail ? MappedPlace::kZeros : MappedPlace::kNone, 0, run};
}

std::u16string AddressMap::DescribeLocation(uint32_t rva) {
  Load();
  if (rva < kDosHeaderSize) return u"IMAGE_DOS_HEADER";
  if (rva < e_lfanew_) return u"Dos Stub";
  if (rva < table_offset_) return u"IMAGE_NT_HEADERS";
  BuildIndex(kVirtual);
  const uint32_t i = indexes_[kVirtual].Find(rva);
  if (i == HolderIndex::kNone) return kNoLocationText;
  return ReadSectionName(sections_[i].Name);
}

std::optional<uint32_t> AddressMap::SectionHoldingOffset(uint32_t offset) {
  Load();
  BuildIndex(kRaw);
  const uint32_t i = indexes_[kRaw].Find(offset);
  if (i == HolderIndex::kNone) return std::nullopt;
  return i;
}

AddressMap::RawData AddressMap::SectionRawData(uint32_t index) {
  Load();
  if (index >= sections_.size()) return {};
  return {sections_[index].RawStart, sections_[index].SizeOfRawData};
}

std::u16string AddressMap::SectionName(uint32_t index) {
  Load();
  return index < sections_.size() ? ReadSectionName(sections_[index].Name) : std::u16string();
}

}  // namespace orv
