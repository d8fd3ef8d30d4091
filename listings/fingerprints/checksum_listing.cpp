#include "listings/fingerprints/checksum_listing.h"

#include <algorithm>

#include "image/block_read.h"
#include "image/text.h"
#include "listings/fingerprints/file_hash_listing.h"

namespace orv {

namespace {

uint64_t Fold(uint64_t sum) {
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum;
}

}  // namespace

void ChecksumSum::Add(uint64_t offset, const uint8_t* data, size_t size) {
  const uint8_t* const first = data;
  const uint64_t start = offset;
  if (size > 0 && (offset & 1) != 0) {
    odd_ += *data++;
    --size;
  }
  // In stretches short enough for 32-bit sums, which the compiler keeps in vectors.
  while (size >= 2) {
    const size_t stretch = std::min<size_t>(size & ~size_t{1}, size_t{1} << 24);
    uint32_t even = 0, odd = 0;
    for (size_t i = 0; i < stretch; i += 2) {
      even += data[i];
      odd += data[i + 1];
    }
    even_ += even;
    odd_ += odd;
    data += stretch;
    size -= stretch;
  }
  if (size > 0) even_ += *data;
  // The field's bytes in this block count as zero.
  const uint64_t end = start + static_cast<uint64_t>(data + size - first);
  for (uint64_t at = std::max(start, field_); at < std::min(end, field_ + 4); ++at) {
    ((at & 1) != 0 ? odd_ : even_) -= first[at - start];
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
  const uint32_t stored = image.Nt().IsPe32Plus() ? image.Nt().pe32_plus.OptionalHeader.CheckSum
                                                  : image.Nt().pe32.OptionalHeader.CheckSum;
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
