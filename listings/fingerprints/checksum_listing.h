// The image's checksum: the one the header holds beside the one the loader's checksum
// function computes over the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image_context.h"
#include "listings/fingerprints/file_hash_listing.h"
#include "listings/fingerprints/fingerprint_pass.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// The checksum of the whole file: its 16-bit little-endian words (an odd last byte padded
// with zero) added with the carry folded back, the four bytes of the CheckSum field at
// e_lfanew + 88 counted as zero wherever they lie, masked to 16 bits, plus the file's
// length. Fed the file's bytes in order, a block at a time.
class ChecksumSum {
 public:
  explicit ChecksumSum(uint64_t field_offset) : field_(field_offset) {}
  // The `size` bytes at `offset`, which follow those added before.
  void Add(uint64_t offset, const uint8_t* data, size_t size);
  uint32_t Finish(uint64_t file_size) const;

 private:
  uint64_t field_;
  // The bytes at even offsets are a word's low halves, those at odd ones its high halves.
  uint64_t even_ = 0, odd_ = 0;
};

// The same over the whole file, read in blocks.
uint32_t ComputeImageChecksum(FileReader& file, uint64_t checksum_offset);

// Three rows in kFigureColumns: 存储值 and 计算值 in eight digits, and 结果: 一致, 不一致, or
// 未设置 for a stored 0.
ListingResult ListChecksum(ImageContext& image, const FingerprintFigures& figures, RowSink& sink);
ListingResult ListChecksum(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kChecksumTable = RowsTable("checksum", kFigureColumns, ListChecksum);

}  // namespace orv
