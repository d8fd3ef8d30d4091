#include "listings/fingerprints/file_hash_listing.h"

#include <string>

#include "image/block_read.h"
#include "image/digest.h"
#include "image/text.h"

namespace orv {

const std::array<ColumnSpec, 2> kFigureColumns = {{
    {u"项目", 120, 12},
    {u"值", 460, 64},
}};

ListingResult ListFileHashes(ImageContext& image, RowSink& sink) {
  FileReader& file = image.File();
  Digest md5(DigestKind::kMd5), sha1(DigestKind::kSha1), sha256(DigestKind::kSha256);
  ReadInBlocks(file, 0, file.Size(), [&](const uint8_t* data, size_t size) {
    md5.Update(data, size);
    sha1.Update(data, size);
    sha256.Update(data, size);
  });
  const std::u16string size = FromUtf8(std::to_string(file.Size()));
  const std::u16string texts[] = {LowerHex(md5.Finish()), LowerHex(sha1.Finish()),
                                  LowerHex(sha256.Finish())};
  const std::array<CellView, 2> rows[] = {
      {u"大小", size}, {u"MD5", texts[0]}, {u"SHA-1", texts[1]}, {u"SHA-256", texts[2]}};
  return EmitRows(sink, rows);
}

}  // namespace orv
