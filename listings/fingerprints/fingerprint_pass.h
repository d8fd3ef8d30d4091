// The fingerprint tables that read the file's bytes (the file hashes, the checksum, the
// overlay, the entropy, the Authenticode hashes and the anomalies) take their figures
// from one reading of the file in blocks: each block goes to every digest, histogram and
// sum that wants it, so that the tables asked together read the file once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/digest.h"
#include "image/image_context.h"
#include "image/layout.h"

namespace orv {

// Which tables a reading serves.
enum FingerprintNeed : uint32_t {
  kNeedFileHashes = 1u << 0,
  kNeedChecksum = 1u << 1,
  kNeedOverlay = 1u << 2,
  kNeedEntropy = 1u << 3,
  kNeedAuthenticode = 1u << 4,
  kNeedAnomalies = 1u << 5,
};

// Where a section's raw data lies as the common reader takes it: PointerToRawData rounded
// down to 0x200 once FileAlignment is that large, SizeOfRawData long, cut at the end of
// the file.
struct RawRange {
  uint64_t start = 0;
  uint64_t size = 0;
};
RawRange SectionRawRange(const IMAGE_SECTION_HEADER& header, uint32_t file_alignment,
                         uint64_t file_size);

// What the figures of the sections hash, and what a document form that goes back through
// the file hashes: at most twice the file's length plus this. A range of raw data that
// several headers share is hashed once for all of them; in the order of the section
// table, the headers whose range no longer fits the budget get no figures, and so do
// those whose range begins while kLiveRanges others are being read.
inline constexpr uint64_t kHashBudgetFloor = 128 * 1024 * 1024;
inline constexpr size_t kLiveRanges = 1024;

// The figures of one range of raw data.
struct RangeFigures {
  double entropy = 0;
  DigestValue md5;  // for the entropy table only
};

struct SectionFigures {
  IMAGE_SECTION_HEADER header;
  RawRange range;
  // Into FingerprintFigures::ranges; kNoFigures past the budget.
  uint32_t figures;
};
inline constexpr uint32_t kNoFigures = UINT32_MAX;

struct FingerprintFigures {
  uint64_t size = 0;
  // kNeedFileHashes.
  DigestValue md5, sha1, sha256;
  // kNeedChecksum, and kNeedAnomalies when CheckSum is set: the loader's checksum.
  uint32_t checksum = 0;
  // kNeedOverlay and kNeedAnomalies: where the overlay starts; with kNeedOverlay the
  // entropy of its bytes.
  std::optional<uint64_t> overlay_start;
  double overlay_entropy = 0;
  // kNeedEntropy and kNeedAnomalies: every header that the walk of the section table
  // read, in its order; how much of the table that was; whether the budget left
  // headers without figures.
  std::vector<SectionFigures> sections;
  std::vector<RangeFigures> ranges;
  SectionTableCut section_table;
  bool sections_cut = false;
  // kNeedEntropy: the whole file's entropy.
  double file_entropy = 0;
  // kNeedAuthenticode: SHA-256 and SHA-1 of each form. The document's form is left empty
  // (`document_cut`) when it goes back through the file and would hash more than the
  // budget: its sections' raw data overlap.
  std::array<DigestValue, 2> document, linear, padded;
  bool document_cut = false;
  bool signed_image = false;

  // The figures of section `index`, or null past the budget.
  const RangeFigures* Of(const SectionFigures& section) const {
    return section.figures == kNoFigures ? nullptr : &ranges[section.figures];
  }
};

// Reads what `needs` asks for: the file once, in file order and in blocks, and a
// document form that goes back through the file (sections with gaps between them, whose
// rest starts before their end) once more over its own ranges.
FingerprintFigures ReadFingerprints(ImageContext& image, uint32_t needs);

}  // namespace orv
