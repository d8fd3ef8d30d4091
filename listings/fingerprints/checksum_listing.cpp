#include "listings/fingerprints/checksum_listing.h"

#include <algorithm>
#include <cstring>

#include "image/block_read.h"
#include "image/text.h"
#include "listings/fingerprints/file_hash_listing.h"

namespace orv {

namespace {

uint64_t Fold(uint64_t sum) {
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum;
}

// The sum of the four 16-bit lanes of `lanes`.
uint64_t LaneSum(uint64_t lanes) {
  return (lanes & 0xFFFF) + (lanes >> 16 & 0xFFFF) + (lanes >> 32 & 0xFFFF) + (lanes >> 48);
}

// Adds the bytes at even and at odd distances from `data` to `even` and `odd`, eight at a
// time: each 16-bit lane of a word sum holds one byte place's sum, which 256 words
// cannot overflow.
void SumAlternate(const uint8_t* data, size_t size, uint64_t& even, uint64_t& odd) {
  // Which lanes hold the even places depends on how the machine orders a word's bytes.
  const uint16_t probe = 1;
  uint8_t first_byte = 0;
  std::memcpy(&first_byte, &probe, 1);
  uint64_t& low = first_byte == 1 ? even : odd;
  uint64_t& high = first_byte == 1 ? odd : even;
  constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FF;
  while (size >= 8) {
    const size_t words = std::min<size_t>(size / 8, 256);
    uint64_t low_lanes = 0, high_lanes = 0;
    for (size_t w = 0; w < words; ++w) {
      uint64_t word;
      std::memcpy(&word, data + 8 * w, 8);
      low_lanes += word & kLowBytes;
      high_lanes += word >> 8 & kLowBytes;
    }
    low += LaneSum(low_lanes);
    high += LaneSum(high_lanes);
    data += 8 * words;
    size -= 8 * words;
  }
  for (size_t i = 0; i < size; ++i) ((i & 1) == 0 ? even : odd) += data[i];
}

}  // namespace

void ChecksumSum::Add(uint64_t offset, const uint8_t* data, size_t size) {
  if ((offset & 1) == 0) {
    SumAlternate(data, size, even_, odd_);
  } else {
    SumAlternate(data, size, odd_, even_);
  }
  // The field's bytes in this block count as zero.
  const uint64_t end = offset + size;
  for (uint64_t at = std::max(offset, field_); at < std::min(end, field_ + 4); ++at) {
    ((at & 1) != 0 ? odd_ : even_) -= data[at - offset];
  }
}

uint32_t ChecksumSum::Finish(uint64_t file_size) const {
  // The words summed whole and folded at the end give what folding after each add gives.
  return static_cast<uint32_t>(Fold(even_ + (odd_ << 8)) + file_size);
}

uint32_t ComputeImageChecksum(FileReader& file, uint64_t checksum_offset) {
  ChecksumSum sum(checksum_offset);
  uint64_t at = 0;
  ReadInBlocks(file, 0, file.Size(), [&](const uint8_t* data, size_t size) {
    sum.Add(at, data, size);
    at += size;
  });
  return sum.Finish(file.Size());
}

ListingResult ListChecksum(ImageContext& image, const FingerprintFigures& figures, RowSink& sink) {
  const uint32_t stored = image.Nt().CheckSum();
  const uint32_t computed = figures.checksum;
  const HexText stored_text = Hex8Text(stored), computed_text = Hex8Text(computed);
  const char16_t* verdict = stored == 0 ? u"未设置" : stored == computed ? u"一致" : u"不一致";
  const std::array<CellView, 2> rows[] = {
      {u"存储值", stored_text}, {u"计算值", computed_text}, {u"结果", verdict}};
  return EmitRows(sink, rows);
}

ListingResult ListChecksum(ImageContext& image, RowSink& sink) {
  return ListChecksum(image, ReadFingerprints(image, kNeedChecksum), sink);
}

}  // namespace orv
