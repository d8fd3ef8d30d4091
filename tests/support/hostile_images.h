// Images of the debug directory and the certificate table that once broke the bounds of
// time, memory or reading, for the listings' tests, the read-bound tests, the windows'
// tests and the fuzzer's seeds (small ones there). The large ones are a few bytes followed
// by zeros: SparseReader serves them in memory, and a file is extended sparsely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/file_reader.h"
#include "tests/support/pe_builder.h"

namespace orv::test {

// `bytes`, then zeros up to `size`: a sparse file in memory.
class SparseReader final : public FileReader {
 public:
  SparseReader(const std::vector<uint8_t>& bytes, uint64_t size) : bytes_(bytes), size_(size) {}
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t size) override;
  uint64_t Size() override { return size_; }

 private:
  const std::vector<uint8_t>& bytes_;
  uint64_t size_;
};

// Where the hostile images put their tables.
inline constexpr uint32_t kHostileRdataRva = 0x1000;
inline constexpr uint32_t kHostileRdataOffset = 0x400;
inline constexpr uint32_t kHostileCertificateOffset = 0x600;

// `entries` POGO entries in one section, all pointing at one list of `records` records of
// 12 bytes ("LTCG", then RVA, size and ".t" each), which ends the file. With `distinct`,
// entry i's SizeOfData is i bytes longer than the list, so that no two entries share it.
PeBuilder SharedPogoImage(uint32_t entries, uint32_t records, bool distinct = false);

// A debug directory whose Size is 0xFFFFFFFF in one section that maps `file_size` bytes
// of the file from kHostileRdataOffset (at most what a PE32 VA reaches): a CODEVIEW entry
// without data, then entries of zeros, with a REPRO entry at `repro_index` unless it is 0.
// The bytes end after the last entry written; the rest of the file is zeros.
PeBuilder EndlessDebugImage(uint64_t file_size, uint64_t repro_index = 0);

// A DLL whose certificate table holds one WIN_CERTIFICATE of type PKCS_SIGNED_DATA at
// kHostileCertificateOffset: `blob`, with a dwLength of `length` (8 + the blob's size when
// 0) and the table's Size as long as that. The bytes end after the blob.
PeBuilder LongCertificateImage(const std::vector<uint8_t>& blob, uint32_t length = 0);

}  // namespace orv::test
