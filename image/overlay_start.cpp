#include "image/overlay_start.h"

#include <algorithm>

#include "image/layout.h"

namespace orv {

std::optional<uint64_t> OverlayStart(ImageContext& image) {
  SectionWalk walk(image.File(), SectionTableOf(image.Dos(), image.Nt()));
  std::vector<IMAGE_SECTION_HEADER> headers;
  IMAGE_SECTION_HEADER header{};
  while (walk.NextSectionHeader(header)) headers.push_back(header);
  return OverlayStart(image, headers, walk.Cut().read);
}

std::optional<uint64_t> OverlayStart(ImageContext& image,
                                     const std::vector<IMAGE_SECTION_HEADER>& headers,
                                     uint64_t headers_read) {
  const uint64_t size = image.File().Size();
  uint64_t end = 0;
  const auto consider = [&](uint64_t offset, uint64_t length) {
    if (offset + length <= size) end = std::max(end, offset + length);
  };
  const NtHeaders& nt = image.Nt();
  const SectionTablePlace place = SectionTableOf(image.Dos(), nt);
  for (const IMAGE_SECTION_HEADER& h : headers) consider(h.PointerToRawData, h.SizeOfRawData);
  // A section table that the end of the file cuts leaves no room for an overlay.
  end = std::max(end, std::min(size, place.offset + uint64_t{kSectionHeaderSize} * headers_read));
  consider(0, nt.SizeOfHeaders());
  const uint32_t directories = std::min<uint32_t>(nt.NumberOfRvaAndSizes(), kDataDirectoryCount);
  for (uint32_t i = 0; i < directories; ++i) {
    const auto index = static_cast<int>(i);
    // The certificate table's address is a file offset, and the overlay is where it lies.
    if (index == kDirectorySecurity) continue;
    const IMAGE_DATA_DIRECTORY& d = nt.DataDirectory(index);
    const Translated<uint32_t> offset = image.Map().RvaToOffset(d.VirtualAddress);
    if (offset.found) consider(offset.value, d.Size);
  }
  if (size > end) return end;
  return std::nullopt;
}

}  // namespace orv
