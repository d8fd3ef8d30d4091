#include "listings/directory_span.h"

#include <algorithm>
#include <optional>

namespace orv {

uint64_t RecordsWithin(uint64_t offset, uint64_t size, uint32_t record_size, uint64_t file_size) {
  if (record_size == 0 || offset >= file_size) return 0;
  // The test above keeps this subtraction from wrapping. With offset 0x1F0, size 100, 12-byte
  // records and a 0x200-byte file, 16 bytes remain, so one whole record counts.
  return std::min(size, file_size - offset) / record_size;
}

uint64_t DirectorySpan::Records(uint32_t record_size, uint64_t file_size) const {
  if (!present || !found) return 0;
  return RecordsWithin(offset, size, record_size, file_size);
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
  span.offset = failures.TakeNow(offset);
  return span;
}

}  // namespace orv
