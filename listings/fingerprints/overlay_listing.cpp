/*
 * Turns the overlay figures that the fingerprint reading gathers into five rows of item and value.
 * The form that takes figures works from a reading already made, so several tables can share one;
 * the other form makes a reading for the overlay alone and hands it on. Only the first 16 bytes
 * are read from the file here.
 */
#include "listings/fingerprints/overlay_listing.h"

#include <algorithm>
#include <string>

#include "image/layout.h"
#include "image/text.h"
#include "listings/fingerprints/entropy.h"
#include "listings/fingerprints/file_hash_listing.h"
#include "listings/offset_text.h"

namespace orv {

namespace {

std::u16string BytesText(const uint8_t* bytes, size_t count) {
  return HexBytes(bytes, count, u' ');
}

}  // namespace

ListingResult ListOverlay(ImageContext& image, const FingerprintFigures& figures, RowSink& sink) {
  const std::optional<uint64_t> start = figures.overlay_start;
  FileReader& file = image.File();
  std::u16string offset = u"无", length = u"0", entropy = EntropyText(0), head, kind;
  if (start) {
    uint8_t first[16] = {};
    offset = OffsetText(*start);
    length = FromUtf8(std::to_string(figures.size - *start));
    entropy = EntropyText(figures.overlay_entropy);
    // BytesText takes the count that ReadAt returns, so an overlay of 5 bytes shows five pairs and
    // not the zeros behind them.
    head = BytesText(first, file.ReadAt(*start, first, sizeof first));
    const NtHeaders& nt = image.Nt();
    const std::optional<IMAGE_DATA_DIRECTORY> security = image.Directory(kDirectorySecurity);
    // The security directory's VirtualAddress is a file offset, unlike the RVAs of the other
    // directories, so it compares with the overlay's start directly.
    if (security && security->VirtualAddress == *start) {
      kind = u"证书表";
    } else if (nt.FileHeader().PointerToSymbolTable != 0 &&
               nt.FileHeader().PointerToSymbolTable == *start) {
      kind = u"COFF 符号表";
    } else {
      kind = u"未知";
    }
  }
  const std::array<CellView, 2> rows[] = {{u"偏移", offset},
                                          {u"大小", length},
                                          {u"熵", entropy},
                                          {u"前 16 字节", head},
                                          {u"类型", kind}};
  return EmitRows(sink, rows);
}

ListingResult ListOverlay(ImageContext& image, RowSink& sink) {
  return ListOverlay(image, ReadFingerprints(image, kNeedOverlay), sink);
}

}  // namespace orv
