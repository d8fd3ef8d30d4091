/*
 * Builds PE images whose debug entries share one list, run on for gigabytes, or whose certificate
 * states a length of the caller's choosing, and serves short contents as a much longer file. Each
 * builder lays out a section and a data directory in a PeBuilder and returns it. The caller can
 * pass the resulting bytes to SparseReader, which supplies zeros from their end to the size it was
 * given.
 */
#include "tests/support/hostile_images.h"

#include <algorithm>
#include <cstring>

#include "image/pe_format.h"

namespace orv::test {

namespace {

constexpr uint32_t kEntrySize = 28;
constexpr uint32_t kPogoRecord = 12;

void PutDebugEntry(PeBuilder& image, size_t at, uint32_t type, uint32_t size, uint32_t rva,
                   uint32_t raw) {
  image.PutU32(at + 4, 0x5F3E2A10);
  image.PutU32(at + 12, type);
  image.PutU32(at + 16, size);
  image.PutU32(at + 20, rva);
  image.PutU32(at + 24, raw);
}

}  // namespace

size_t SparseReader::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  if (offset >= size_) return 0;
  const auto count = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
  // With 10 bytes held and a size of 100, reading 20 at offset 4 copies 6 and zeroes 14, while
  // reading 20 at offset 90 copies none and returns 10.
  const size_t held = offset < bytes_.size()
                          ? static_cast<size_t>(std::min<uint64_t>(count, bytes_.size() - offset))
                          : 0;
  if (held > 0) std::memcpy(out, bytes_.data() + offset, held);
  std::memset(out + held, 0, count - held);
  return count;
}

PeBuilder SharedPogoImage(uint32_t entries, uint32_t records, bool distinct) {
  // Two entries and three records give a table of 56 bytes and a list of 40: the list starts at
  // 0x438 and the file ends at 0x460.
  const uint32_t table = entries * kEntrySize, list = 4 + records * kPogoRecord;
  PeBuilder image(kHostileRdataOffset);
  image.AddSection(".rdata", table + list, kHostileRdataRva, table + list, kHostileRdataOffset,
                   0x40000040);
  image.SetDirectory(kDirectoryDebug, kHostileRdataRva, table);
  const uint32_t list_at = kHostileRdataOffset + table;
  for (uint32_t i = 0; i < entries; ++i) {
    // With distinct sizes, each entry after the first claims i bytes past the end of the file.
    PutDebugEntry(image, kHostileRdataOffset + size_t{kEntrySize} * i, 13,
                  list + (distinct ? i : 0), kHostileRdataRva + table, list_at);
  }
  image.PutBytes(list_at, "LTCG", 4);
  for (uint32_t i = 0; i < records; ++i) {
    const size_t at = list_at + 4 + size_t{kPogoRecord} * i;
    image.PutU32(at, 0x1000 + 16 * i);
    image.PutU32(at + 4, 16);
    image.PutBytes(at + 8, ".t", 2);
  }
  image.Resize(list_at + list);
  return image;
}

PeBuilder EndlessDebugImage(uint64_t file_size, uint64_t repro_index) {
  // The lowest image base, so that the section's VAs reach as far as 32 bits do.
  constexpr uint32_t kImageBase = 0x10000;
  // The cap is 0xFFFEE000, which ends the section at VA 0xFFFFF000. file_size must be at least
  // kHostileRdataOffset, or the subtraction wraps and the cap applies.
  const auto raw = static_cast<uint32_t>(
      std::min<uint64_t>(file_size - kHostileRdataOffset, 0xFFFFFFFFu - kImageBase - 0x1FFF));
  PeBuilder image(kHostileRdataOffset);
  image.SetImageBase(kImageBase);
  image.AddSection(".rdata", raw, kHostileRdataRva, raw, kHostileRdataOffset, 0x40000040);
  image.SetDirectory(kDirectoryDebug, kHostileRdataRva, 0xFFFFFFFF);
  PutDebugEntry(image, kHostileRdataOffset, 2, 0, 0, 0);
  image.Resize(kHostileRdataOffset + kEntrySize);
  // Index 0 is the CODEVIEW entry's place, so 0 is free to mean no REPRO entry.
  if (repro_index != 0) {
    const size_t at = kHostileRdataOffset + size_t{kEntrySize} * repro_index;
    image.Resize(at + kEntrySize);
    PutDebugEntry(image, at, 16, 0, 0, 0);
  }
  return image;
}

PeBuilder LongCertificateImage(const std::vector<uint8_t>& blob, uint32_t length) {
  PeBuilder image(kHostileCertificateOffset);
  image.AddSection(".text", 0x200, 0x1000, 0x200, 0x400, 0x60000020);
  if (length == 0) length = static_cast<uint32_t>(8 + blob.size());
  image.PutU32(kHostileCertificateOffset, length);
  image.PutU16(kHostileCertificateOffset + 4, 0x0200);
  image.PutU16(kHostileCertificateOffset + 6, 2);
  image.PutBytes(kHostileCertificateOffset + 8, blob.data(), blob.size());
  // The directory holds a file offset here, not an RVA. A length of 13 rounds up to 16; 0xFFFFFFFF
  // would round to 2^32, so the sum is 64-bit and capped at the largest multiple of 8 that fits.
  image.SetDirectory(
      kDirectorySecurity, kHostileCertificateOffset,
      static_cast<uint32_t>(std::min<uint64_t>((uint64_t{length} + 7) & ~uint64_t{7}, 0xFFFFFFF8)));
  return image;
}

}  // namespace orv::test
