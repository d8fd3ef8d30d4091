// The rows of the certificate table (data directory entry 4, whose address is a file
// offset): one per WIN_CERTIFICATE. What the signatures hold, the signature listing reads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// The entry's file offset, dwLength, wRevision, its name, wCertificateType, its name, and
// a notice for an entry that ends the walk or runs past the table or the file.
extern const std::array<ColumnSpec, 7> kCertificateColumns;

// The entries from the entry's offset up to its Size, each 8-byte aligned after the last.
// One whose dwLength is below 8 ends the walk with its notice; one that runs past the
// table or the end of the file is listed with its notice and ends it. Not present when the
// image's Directory(4) is absent.
ListingResult ListCertificates(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kCertificateTable =
    RowsTable("certificates", kCertificateColumns, ListCertificates);

// One WIN_CERTIFICATE's header as the walk found it.
struct CertificateEntry {
  uint64_t offset = 0;  // in the file
  uint32_t length = 0;  // dwLength, the header's 8 bytes included
  uint16_t revision = 0;
  uint16_t type = 0;
  // Why the walk ends at this entry: a dwLength below 8 or one past the table or the
  // file. Empty for an entry that lies whole within both.
  std::u16string notice;
};

// Hands each entry of the walk that ListCertificates lists to `visit` in file order, until
// `visit` says false or an entry with a notice has been handed on. False when the image's
// Directory(4) is absent.
bool WalkCertificates(ImageContext& image,
                      const std::function<bool(const CertificateEntry&)>& visit);

// WIN_CERT_TYPE_X509 and its kin without the prefix ("PKCS_SIGNED_DATA"), or the number.
std::u16string CertificateTypeName(uint16_t type);

}  // namespace orv
