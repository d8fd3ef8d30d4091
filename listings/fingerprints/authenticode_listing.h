// The Authenticode hash of the image: the digest that a signature over it holds.
#pragma once

#include <array>
#include <string>

#include "image/image_context.h"
#include "listings/fingerprints/fingerprint_pass.h"
#include "listings/row_sink.h"
#include "listings/table_facts.h"

namespace orv {

// 形式, SHA-256, SHA-1.
extern const std::array<ColumnSpec, 3> kAuthenticodeColumns;

// The image without its CheckSum field, the certificate table's directory entry (8 bytes,
// when NumberOfRvaAndSizes holds it) and the certificate table itself (its "RVA" is a file
// offset), in three forms, each with both digests: 文档形式, as the signature format's
// own document gives it (the headers up to SizeOfHeaders, then each section's raw data in
// the order of PointerToRawData, then the bytes past them but for the certificate
// table's length); 线性形式, everything else in file order, as most signing tools hash it
// (the two are equal when the sections follow each other); and, for a file without a
// certificate table, 补齐 8 字节, the linear form with zeros up to a length that is a
// multiple of 8, as the signature that a signing tool appends will cover it. A document
// that goes back through the file beyond the budget of kHashBudgetFloor (sections whose
// raw data overlap) has no digests, and a notice says why.
ListingResult ListAuthenticode(ImageContext& image, const FingerprintFigures& figures,
                               RowSink& sink);
ListingResult ListAuthenticode(ImageContext& image, RowSink& sink);
inline constexpr TableFacts kAuthenticodeTable =
    RowsTable("authenticode", kAuthenticodeColumns, ListAuthenticode);

// The linear form's SHA-256 and SHA-1, as ListAuthenticode gives them.
std::array<std::u16string, 2> LinearAuthenticode(ImageContext& image);

}  // namespace orv
