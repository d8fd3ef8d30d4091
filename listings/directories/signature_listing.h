// The signatures of the certificate table: what each PKCS#7 signed data entry holds, read
// by the platform's cryptography, with the nested signatures as further rows. It says
// what is signed, by whom, and whether the digest still covers the file; it gives no
// verdict on trust.
#pragma once

#include <array>

#include "image/image_context.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// The WIN_CERTIFICATE's file offset, the nesting (0 for the outer signature), the digest
// algorithm, the digest that SpcIndirectDataContent holds, 一致 or 不一致 with the image's
// Authenticode hash by that algorithm, the signer certificate's subject, issuer, serial
// number and validity, the signing time and where it comes from (a time-stamp token, a
// counter-signature, or else the signer's own signingTime), and a notice.
extern const std::array<ColumnSpec, 13> kSignatureColumns;

// One row per signature of each WIN_CERT_TYPE_PKCS_SIGNED_DATA entry of the certificate
// table, in the walk of ListCertificates; an entry of another type, one cut short, or
// signed data that does not parse gives one row with its notice or the library's reason.
// Signed data is decoded from at most its first kMaxSignedData bytes.
// Not present when the image's Directory(4) is absent.
ListingResult ListSignatures(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kSignatureTable =
    RowsTable("signatures", kSignatureColumns, ListSignatures, kDirectorySecurity);

}  // namespace orv
