/*
 * Turns the figures of one reading of the file into a row per section and a last row for the whole
 * file. The overload without figures makes a reading for the entropy table alone and hands it to
 * the other, which works from the figures only. Both kinds of row go through EmitRange and share
 * one failure count and one result.
 */
#include "listings/fingerprints/entropy_listing.h"

#include <string>

#include "image/digest.h"
#include "image/layout.h"
#include "image/pe_format.h"
#include "image/text.h"
#include "listings/fingerprints/entropy.h"
#include "listings/format_notice.h"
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

bool EmitRange(CellView name, const RawRange& range, double entropy, CellView hash, CellView flags,
               RowSink& sink, FailureCount& failures, ListingResult& result) {
  const std::u16string start = OffsetText(range.start), size = OffsetText(range.size),
                       entropy_text = EntropyText(entropy);
  return failures.Emit(sink, std::array<CellView, 6>{name, start, size, entropy_text, hash, flags},
                       result);
}

}  // namespace

ListingResult ListEntropy(ImageContext&, const FingerprintFigures& figures, RowSink& sink) {
  ListingResult result;
  result.section_table = figures.section_table;
  FailureCount failures;
  for (const SectionFigures& section : figures.sections) {
    const RangeFigures* range = figures.Of(section);
    // Headers after this one can still have figures, when this one was dropped for too many live
    // ranges, yet the section rows stop at the first gap. The whole file's row still follows.
    if (range == nullptr) {
      result.notices |= kNoticeSectionFiguresCut;
      break;
    }
    const std::u16string name = ReadSectionName(section.header);
    std::u16string flags;
    if (section.header.Characteristics & kSectionMemExecute) flags = u"可执行";
    // Both flags give 可执行 可写; the write flag alone gives 可写 with no leading space.
    if (section.header.Characteristics & kSectionMemWrite)
      flags += flags.empty() ? u"可写" : u" 可写";
    if (!EmitRange(name, section.range, range->entropy, LowerHex(range->md5), flags, sink, failures,
                   result)) {
      // A false from Emit ends the listing here, without the whole file's row.
      return result;
    }
  }
  // The file's MD5 is the file hashes' own.
  EmitRange(u"整个文件", {0, figures.size}, figures.file_entropy, u"", u"", sink, failures, result);
  return result;
}

ListingResult ListEntropy(ImageContext& image, RowSink& sink) {
  return ListEntropy(image, ReadFingerprints(image, kNeedEntropy), sink);
}

}  // namespace orv
