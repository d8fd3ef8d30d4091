#include "listings/memory/loader_view.h"

#include <algorithm>
#include <cstring>

#include "image/layout.h"
#include "image/module_memory.h"

namespace orv {

uint64_t MappedSectionSize(uint32_t virtual_size, uint32_t raw_size, uint32_t section_alignment) {
  const uint64_t size = virtual_size != 0 ? virtual_size : raw_size;
  if (section_alignment == 0) return size;
  return (size + section_alignment - 1) / section_alignment * section_alignment;
}

LoaderView::LoaderView(ImageContext& file) : file_(file.File()) {
  const NtHeaders& nt = file.Nt();
  size_of_image_ = nt.SizeOfImage();
  const uint32_t section_alignment = nt.SectionAlignment(), size_of_headers = nt.SizeOfHeaders();
  // Below a page the loader maps the file as it lies, every RVA its own offset.
  if (section_alignment < kPageSize) {
    stretches_.push_back({0, 0, size_of_image_});
    return;
  }
  const SectionTablePlace place = SectionTableOf(file.Dos(), nt);
  // The loader reads a raw pointer in units of 0x200 once FileAlignment is that large.
  const uint32_t raw_mask = place.file_alignment >= 0x200 ? ~uint32_t{0x1FF} : ~uint32_t{0};
  SectionWalk walk(file_, place);
  IMAGE_SECTION_HEADER header{};
  uint64_t first_section = size_of_image_;
  std::vector<Stretch> sections;
  while (walk.NextSectionHeader(header)) {
    const uint64_t mapped =
        MappedSectionSize(header.VirtualSize, header.SizeOfRawData, section_alignment);
    if (mapped == 0) continue;
    first_section = std::min<uint64_t>(first_section, header.VirtualAddress);
    sections.push_back({header.VirtualAddress, header.PointerToRawData & raw_mask,
                        std::min<uint64_t>(header.SizeOfRawData, mapped)});
  }
  // The headers, as SizeOfHeaders counts them: the rest of their page is zeros.
  stretches_.push_back({0, 0, std::min<uint64_t>(size_of_headers, first_section)});
  stretches_.insert(stretches_.end(), sections.begin(), sections.end());
}

void LoaderView::Read(uint64_t rva, uint8_t* out, size_t size) {
  std::memset(out, 0, size);
  const uint64_t end = std::min<uint64_t>(rva + size, size_of_image_);
  for (const Stretch& s : stretches_) {
    const uint64_t lo = std::max(rva, s.rva), hi = std::min(end, s.rva + s.size);
    if (lo >= hi) continue;
    // Past the end of the file the bytes stay zero; a later stretch covers an earlier one.
    uint8_t* at = out + (lo - rva);
    const auto count = static_cast<size_t>(hi - lo);
    std::memset(at, 0, count);
    file_.ReadAt(s.offset + (lo - s.rva), at, count);
  }
}

}  // namespace orv
