/*
 * Walks the attribute certificate table by file offset and turns its entries into listing rows.
 * WalkCertificates does the reading and bounds checking and hands each entry to a callback;
 * ListCertificates is one such callback, adding names and hex text before it emits the row. The
 * walk stops when the callback declines or an entry carries a notice, so an entry with a bad
 * length is still shown but never stepped over.
 */
#include "listings/directories/certificate_listing.h"

#include <optional>

#include "image/pe_format.h"
#include "image/text.h"

namespace orv {

const std::array<ColumnSpec, 7> kCertificateColumns = {{
    {u"偏移", 75, 8},
    {u"dwLength", 75, 8},
    {u"wRevision", 70, 4},
    {u"版本", 150, 19},
    {u"wCertificateType", 110, 4},
    {u"类型", 140, 16},
    {u"说明", 300, 0},
}};

namespace {

constexpr uint32_t kHeader = 8;

std::u16string RevisionName(uint16_t revision) {
  if (revision == 0x0100) return u"WIN_CERT_REVISION_1_0";
  if (revision == 0x0200) return u"WIN_CERT_REVISION_2_0";
  return Decimal(uint32_t{revision});
}

}  // namespace

std::u16string CertificateTypeName(uint16_t type) {
  switch (type) {
    case 1:
      return u"X509";
    case 2:
      return u"PKCS_SIGNED_DATA";
    case 3:
      return u"RESERVED_1";
    case 4:
      return u"TS_STACK_SIGNED";
    default:
      return Decimal(uint32_t{type});
  }
}

bool WalkCertificates(ImageContext& image,
                      const std::function<bool(const CertificateEntry&)>& visit) {
  const std::optional<IMAGE_DATA_DIRECTORY> directory = image.Directory(kDirectorySecurity);
  if (!directory) return false;
  const uint64_t file_size = image.File().Size();
  // Summed in 64 bits, so a large address plus a large Size cannot wrap.
  const uint64_t start = directory->VirtualAddress, end = start + directory->Size;
  for (uint64_t at = start; at + kHeader <= end && at < file_size;) {
    uint8_t b[kHeader] = {};
    image.File().ReadAt(at, b, sizeof b);
    CertificateEntry entry;
    entry.offset = at;
    entry.length = LoadU32(b);
    entry.revision = LoadU16(b + 4);
    entry.type = LoadU16(b + 6);
    // This check also keeps the loop moving: a dwLength of 0 at an aligned offset would round back
    // to the same offset. An entry past both limits gets the file notice, as that test comes
    // first.
    if (entry.length < kHeader) {
      entry.notice = u"dwLength 小于 8，证书表到此结束";
    } else if (at + entry.length > file_size) {
      entry.notice = u"证书超出文件末尾";
    } else if (at + entry.length > end) {
      entry.notice = u"证书超出证书表末尾";
    }
    if (!visit(entry) || !entry.notice.empty()) break;
    // Each entry starts 8-byte aligned.
    at = (at + entry.length + 7) & ~uint64_t{7};
  }
  // True even if no entry was visited: the result tells that the directory exists, not that it has
  // entries.
  return true;
}

ListingResult ListCertificates(ImageContext& image, RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  result.present = WalkCertificates(image, [&](const CertificateEntry& entry) {
    const std::u16string revision_name = RevisionName(entry.revision),
                         type_name = CertificateTypeName(entry.type);
    const HexText offset = Hex8Text(static_cast<uint32_t>(entry.offset)),
                  length_text = Hex8Text(entry.length), revision_text = Hex4Text(entry.revision),
                  type_text = Hex4Text(entry.type);
    return failures.Emit(sink,
                         std::array<CellView, 7>{offset, length_text, revision_text, revision_name,
                                                 type_text, type_name, entry.notice},
                         result);
  });
  result.failed_translations = failures.Total();
  return result;
}

}  // namespace orv
