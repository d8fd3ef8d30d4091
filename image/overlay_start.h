// Where the overlay starts: the bytes of the file past everything that the headers lay
// out, which the loader does not map.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/image_context.h"

namespace orv {

// The largest end, within the file, of the headers (the section table's end, cut at the
// end of the file, and SizeOfHeaders), of every section's raw data (PointerToRawData as
// written, SizeOfRawData long) and of every data directory but the certificate table that
// translates by the loader's rule: its RVA in the header area or in a section's raw data,
// Size long. A directory that does not translate (in a virtual tail, or in no section)
// counts for nothing; an end past the file's end counts for nothing either. There is an
// overlay when the file is longer; nothing otherwise.
std::optional<uint64_t> OverlayStart(ImageContext& image);
// The same from the section headers that a walk of the table gave, and how many headers
// it read (fewer than NumberOfSections where the end of the file cuts the table).
std::optional<uint64_t> OverlayStart(ImageContext& image,
                                     const std::vector<IMAGE_SECTION_HEADER>& headers,
                                     uint64_t headers_read);

}  // namespace orv
