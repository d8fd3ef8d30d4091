#include "listings/fingerprints/fingerprint_session.h"

#include "listings/fingerprints/anomaly_listing.h"
#include "listings/fingerprints/authenticode_listing.h"
#include "listings/fingerprints/checksum_listing.h"
#include "listings/fingerprints/entropy_listing.h"
#include "listings/fingerprints/file_hash_listing.h"
#include "listings/fingerprints/overlay_listing.h"

namespace orv {

namespace {

using FromFigures = ListingResult (*)(ImageContext& image, const FingerprintFigures& figures,
                                      RowSink& sink);

// Each table that reads the file's bytes: its listing alone, what it needs of the reading,
// and its rows from the reading's figures.
struct SharedTable {
  FingerprintSession::Listing alone;
  uint32_t need;
  FromFigures rows;
};

const SharedTable kSharedTables[] = {
    {ListFileHashes, kNeedFileHashes, ListFileHashes},
    {ListChecksum, kNeedChecksum, ListChecksum},
    {ListOverlay, kNeedOverlay, ListOverlay},
    {ListEntropy, kNeedEntropy, ListEntropy},
    {ListAuthenticode, kNeedAuthenticode, ListAuthenticode},
    {ListAnomalies, kNeedAnomalies, ListAnomalies},
};

const SharedTable* SharedTableOf(FingerprintSession::Listing listing) {
  for (const SharedTable& table : kSharedTables) {
    if (table.alone == listing) return &table;
  }
  return nullptr;
}

}  // namespace

FingerprintSession::FingerprintSession(ImageContext& image, const std::vector<Listing>& tables)
    : image_(image) {
  for (const Listing table : tables) {
    if (const SharedTable* shared = SharedTableOf(table)) needs_ |= shared->need;
  }
}

ListingResult FingerprintSession::List(Listing table, RowSink& sink) {
  const SharedTable* shared = SharedTableOf(table);
  if (shared == nullptr) return table(image_, sink);
  // A table not given at the start still gets its figures, from a reading of its own.
  if ((needs_ & shared->need) == 0) return table(image_, sink);
  if (!figures_) figures_ = ReadFingerprints(image_, needs_);
  return shared->rows(image_, *figures_, sink);
}

}  // namespace orv
