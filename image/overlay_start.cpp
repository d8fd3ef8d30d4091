#include "image/overlay_start.h"

#include <algorithm>

#include "image/layout.h"

namespace orv {

std::optional<uint64_t> OverlayStart(ImageContext& image) {
  FileReader& file = image.File();
  const uint64_t size = file.Size();
  uint64_t end = 0;
  const auto consider = [&](uint64_t offset, uint64_t length) {
    if (offset + length <= size) end = std::max(end, offset + length);
  };
  const NtHeaders& nt = image.Nt();
  const SectionTablePlace place = SectionTableOf(image.Dos(), nt);
  SectionWalk walk(file, place);
  IMAGE_SECTION_HEADER header{};
  while (walk.NextSectionHeader(header)) consider(header.PointerToRawData, header.SizeOfRawData);
  // A section table that the end of the file cuts leaves no room for an overlay.
  end =
      std::max(end, std::min(size, place.offset + uint64_t{kSectionHeaderSize} * walk.Cut().read));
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
