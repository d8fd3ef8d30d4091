#include "listings/fingerprints/checksum_listing.h"

#include "image/block_read.h"
#include "image/text.h"
#include "listings/fingerprints/file_hash_listing.h"

namespace orv {

namespace {

// CheckSum lies 64 bytes into the optional header in both layouts.
constexpr uint64_t kChecksumField = 24 + 64;

uint64_t Fold(uint64_t sum) {
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum;
}

}  // namespace

uint32_t ComputeImageChecksum(FileReader& file, uint64_t checksum_offset) {
  // The words are summed whole and folded at the end, which gives what folding after
  // each add gives; the blocks have an even length, so no word spans two.
  uint64_t sum = 0;
  ReadInBlocks(file, 0, file.Size(), [&sum](const uint8_t* data, size_t size) {
    size_t i = 0;
    for (; i + 1 < size; i += 2) sum += data[i] | static_cast<uint32_t>(data[i + 1]) << 8;
    if (i < size) sum += data[i];
  });
  uint8_t field[4] = {};
  const size_t got = file.ReadAt(checksum_offset, field, sizeof field);
  for (size_t i = 0; i < got; ++i) {
    sum -= static_cast<uint64_t>(field[i]) << (8 * ((checksum_offset + i) & 1));
  }
  return static_cast<uint32_t>(Fold(sum) + file.Size());
}

ListingResult ListChecksum(ImageContext& image, RowSink& sink) {
  const uint32_t stored = image.Nt().IsPe32Plus() ? image.Nt().pe32_plus.OptionalHeader.CheckSum
                                                  : image.Nt().pe32.OptionalHeader.CheckSum;
  const uint32_t computed =
      ComputeImageChecksum(image.File(), uint64_t{image.Dos().e_lfanew} + kChecksumField);
  const HexText stored_text = Hex8Text(stored), computed_text = Hex8Text(computed);
  const char16_t* verdict = stored == 0 ? u"未设置" : stored == computed ? u"一致" : u"不一致";
  const std::array<CellView, 2> rows[] = {
      {u"存储值", stored_text}, {u"计算值", computed_text}, {u"结果", verdict}};
  return EmitRows(sink, rows);
}

}  // namespace orv
