/*
 * Turns the digests already computed for the Authenticode forms into rows of lowercase hex, and
 * can compute the linear form by itself from the file. ListAuthenticode does no hashing: it takes
 * the figures given, or has ReadFingerprints make them first.
 */
#include "listings/fingerprints/authenticode_listing.h"

#include "image/digest.h"
#include "listings/fingerprints/authenticode_ranges.h"
#include "listings/format_notice.h"

namespace orv {

const std::array<ColumnSpec, 3> kAuthenticodeColumns = {{
    {u"形式", 100, 10},
    {u"SHA-256", 440, 64},
    {u"SHA-1", 280, 40},
}};

namespace {

std::array<std::u16string, 2> Texts(const std::array<DigestValue, 2>& digests) {
  return {LowerHex(digests[0]), LowerHex(digests[1])};
}

}  // namespace

std::array<std::u16string, 2> LinearAuthenticode(ImageContext& image) {
  // FormDigests keeps a reference to this list, so it must be a named local that outlives the
  // hashing; a temporary would dangle.
  const std::vector<ByteRange> excluded = AuthenticodeExclusions(image);
  FormDigests linear(excluded);
  // What is left out is not read: a certificate table may be as long as the file allows.
  linear.AddRanges(image.File(), RangesBeside(excluded, image.File().Size()));
  return Texts(linear.Finish());
}

ListingResult ListAuthenticode(ImageContext&, const FingerprintFigures& figures, RowSink& sink) {
  ListingResult result;
  std::array<std::u16string, 2> by_document;
  // A cut document keeps its row with empty digest cells, and the linear row is unaffected.
  if (figures.document_cut) {
    result.notices |= kNoticeDocumentFormCut;
  } else {
    by_document = Texts(figures.document);
  }
  const std::array<std::u16string, 2> by_file = Texts(figures.linear);
  FailureCount failures;
  if (!failures.Emit(sink, std::array<CellView, 3>{u"文档形式", by_document[0], by_document[1]},
                     result) ||
      !failures.Emit(sink, std::array<CellView, 3>{u"线性形式", by_file[0], by_file[1]}, result)) {
    return result;
  }
  // The padded digests are read only here, where no certificate table exists.
  if (!figures.signed_image) {
    const std::array<std::u16string, 2> by_padding = Texts(figures.padded);
    failures.Emit(sink, std::array<CellView, 3>{u"补齐 8 字节", by_padding[0], by_padding[1]},
                  result);
  }
  return result;
}

ListingResult ListAuthenticode(ImageContext& image, RowSink& sink) {
  return ListAuthenticode(image, ReadFingerprints(image, kNeedAuthenticode), sink);
}

}  // namespace orv
