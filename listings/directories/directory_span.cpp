/*
 * Turns a directory entry into a span of records, and gives the listings their shared bounds
 * checks and address texts. Records are counted by what the file backs, so callers can loop to
 * that count without checking again.
 */
#include "listings/directories/directory_span.h"

#include <algorithm>
#include <optional>

#include "image/text.h"

namespace orv {

uint64_t RecordsWithin(MappedReader& mapped, uint64_t rva, uint64_t size, uint32_t record_size) {
  // RVA 0x100000000 would otherwise narrow to 0 and be measured there.
  if (record_size == 0 || rva > UINT32_MAX) return 0;
  // The division drops a partial record: 20 backed bytes hold one of 12.
  return mapped.FileBacked(static_cast<uint32_t>(rva), size) / record_size;
}

uint64_t DirectorySpan::Records(uint32_t record_size, MappedReader& mapped) const {
  if (!present || !found) return 0;
  return RecordsWithin(mapped, rva, size, record_size);
}

uint32_t OffsetOfRecord(ImageContext& image, uint64_t rva, FailureCount& failures) {
  if (rva > UINT32_MAX) return failures.Take(Translated<uint32_t>{0, false});
  return failures.Take(image.Mapped().OffsetOf(static_cast<uint32_t>(rva)));
}

VaCells DescribeVa(ImageContext& image, uint64_t va) {
  const bool wide = image.Format() == ImageFormat::kPe32Plus;
  VaCells cells{wide ? Hex16(va) : Hex8(static_cast<uint32_t>(va)), {}};
  if (va == 0) return cells;
  const uint64_t rva = va - image.Map().ImageBase();
  // A PE32+ VA below ImageBase wraps to a huge value and is caught here too.
  if (wide && rva > UINT32_MAX) {
    cells.meaning = u"无法定位地址";
    return cells;
  }
  const auto rva32 = static_cast<uint32_t>(rva);
  cells.meaning = u"RVA " + Hex8(rva32) + u" " + image.Map().DescribeLocation(rva32);
  return cells;
}

DirectorySpan FindDirectorySpan(ImageContext& image, int index, FailureCount& failures) {
  DirectorySpan span;
  const std::optional<IMAGE_DATA_DIRECTORY> entry = image.Directory(index);
  if (!entry) return span;
  span.present = true;
  span.rva = entry->VirtualAddress;
  span.size = entry->Size;
  const Translated<uint32_t> offset = image.Map().RvaToOffset(entry->VirtualAddress);
  span.found = offset.found;
  // TakeNow, since no row need follow to carry the failure.
  span.offset = failures.TakeNow(offset);
  return span;
}

}  // namespace orv
