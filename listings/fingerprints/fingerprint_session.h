// The fingerprint tables of one image asked together, as the dump and the fingerprint
// window ask them: the file is read once for all those that read its bytes, and each
// table's rows come from that reading.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/image_context.h"
#include "listings/fingerprints/fingerprint_pass.h"
#include "listings/row_sink.h"

namespace orv {

class FingerprintSession {
 public:
  using Listing = ListingResult (*)(ImageContext& image, RowSink& sink);

  // `tables`: the listings that will be asked for, of any table; those of the tables that
  // read the file's bytes share the reading.
  FingerprintSession(ImageContext& image, const std::vector<Listing>& tables);

  // The rows of `table`, one of those given: from the reading, made at the first call
  // that needs it, or from the listing itself for a table that reads no bytes of its
  // own (the imphash, the Rich header, and any other).
  ListingResult List(Listing table, RowSink& sink);

 private:
  ImageContext& image_;
  uint32_t needs_ = 0;
  std::optional<FingerprintFigures> figures_;
};

}  // namespace orv
