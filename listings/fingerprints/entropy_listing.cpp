#include "listings/fingerprints/entropy_listing.h"

#include <algorithm>
#include <string>

#include "image/block_read.h"
#include "image/digest.h"
#include "image/layout.h"
#include "image/pe_format.h"
#include "image/text.h"
#include "listings/fingerprints/entropy.h"
#include "listings/offset_text.h"

namespace orv {

const std::array<ColumnSpec, 6> kEntropyColumns = {{
    {u"名称", 75, 8},
    {u"起始", 75, 8},
    {u"大小", 75, 8},
    {u"熵", 55, 5},
    {u"MD5", 240, 32},
    {u"属性", 90, 9},
}};

namespace {

// Emits one row of a range of the file: its entropy and, with `hashed`, its MD5, from one
// reading.
bool EmitRange(FileReader& file, CellView name, const RawRange& range, CellView flags, bool hashed,
               RowSink& sink, FailureCount& failures, ListingResult& result) {
  ByteHistogram histogram;
  Digest md5(DigestKind::kMd5);
  ReadInBlocks(file, range.start, range.size, [&](const uint8_t* data, size_t size) {
    histogram.Add(data, size);
    if (hashed) md5.Update(data, size);
  });
  const std::u16string start = OffsetText(range.start), size = OffsetText(range.size),
                       entropy = EntropyText(histogram.Entropy()),
                       hash = hashed ? LowerHex(md5.Finish()) : std::u16string();
  return failures.Emit(sink, std::array<CellView, 6>{name, start, size, entropy, hash, flags},
                       result);
}

}  // namespace

RawRange SectionRawRange(const IMAGE_SECTION_HEADER& header, uint32_t file_alignment,
                         uint64_t file_size) {
  RawRange range;
  range.start = header.PointerToRawData;
  if (file_alignment >= 0x200) range.start &= ~uint64_t{0x1FF};
  if (range.start >= file_size) return {range.start, 0};
  range.size = std::min<uint64_t>(header.SizeOfRawData, file_size - range.start);
  return range;
}

ListingResult ListEntropy(ImageContext& image, RowSink& sink) {
  FileReader& file = image.File();
  const SectionTablePlace place = SectionTableOf(image.Dos(), image.Nt());
  SectionWalk walk(file, place);
  ListingResult result;
  FailureCount failures;
  IMAGE_SECTION_HEADER header{};
  while (walk.NextSectionHeader(header)) {
    const std::u16string name = ReadSectionName(header);
    std::u16string flags;
    if (header.Characteristics & kSectionMemExecute) flags = u"可执行";
    if (header.Characteristics & kSectionMemWrite) flags += flags.empty() ? u"可写" : u" 可写";
    const RawRange range = SectionRawRange(header, place.file_alignment, file.Size());
    if (!EmitRange(file, name, range, flags, true, sink, failures, result)) {
      result.section_table = walk.Cut();
      return result;
    }
  }
  result.section_table = walk.Cut();
  // The file's MD5 is the file hashes' own.
  EmitRange(file, u"整个文件", {0, file.Size()}, u"", false, sink, failures, result);
  return result;
}

}  // namespace orv
