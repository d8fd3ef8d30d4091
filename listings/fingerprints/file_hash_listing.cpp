/*
 * Lays out the size and the three digests of a finished reading as four rows; the overload without
 * figures first makes a reading that asks for the file hashes alone.
 */
#include "listings/fingerprints/file_hash_listing.h"

#include <string>

#include "image/digest.h"
#include "image/text.h"

namespace orv {

const std::array<ColumnSpec, 2> kFigureColumns = {{
    {u"项目", 120, 12},
    {u"值", 460, 64},
}};

ListingResult ListFileHashes(ImageContext&, const FingerprintFigures& figures, RowSink& sink) {
  const std::u16string size = FromUtf8(std::to_string(figures.size));
  // The rows below pick these by index, so the order must stay MD5, SHA-1, SHA-256.
  const std::u16string texts[] = {LowerHex(figures.md5), LowerHex(figures.sha1),
                                  LowerHex(figures.sha256)};
  const std::array<CellView, 2> rows[] = {
      {u"大小", size}, {u"MD5", texts[0]}, {u"SHA-1", texts[1]}, {u"SHA-256", texts[2]}};
  return EmitRows(sink, rows);
}

ListingResult ListFileHashes(ImageContext& image, RowSink& sink) {
  return ListFileHashes(image, ReadFingerprints(image, kNeedFileHashes), sink);
}

}  // namespace orv
