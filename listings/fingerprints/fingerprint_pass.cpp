#include "listings/fingerprints/fingerprint_pass.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <utility>

#include "image/block_read.h"
#include "listings/fingerprints/authenticode_ranges.h"
#include "listings/fingerprints/checksum_listing.h"
#include "listings/fingerprints/entropy.h"
#include "listings/fingerprints/overlay_listing.h"

namespace orv {

namespace {

// A piece of a block that lies in several ranges at once is counted once for all their
// histograms from this length on; a shorter one is counted into each.
constexpr size_t kCountedPiece = 4096;

// The histogram of one range of the file, and its MD5 when `wants_md5`, fed as the
// reading passes the range; what they hold lives only while it does.
struct Tally {
  uint64_t start = 0;
  uint64_t end = 0;
  bool wants_md5 = false;
  std::unique_ptr<ByteHistogram> histogram;
  std::unique_ptr<Digest> md5;
  RangeFigures result;
  bool done = false;
  bool section = false;  // a section's range, which counts against kLiveRanges
  bool dropped = false;  // begun while kLiveRanges others were live: no figures
  size_t slot = 0;       // in the live ones, while it is

  void Begin() {
    histogram = std::make_unique<ByteHistogram>();
    if (wants_md5) md5 = std::make_unique<Digest>(DigestKind::kMd5);
  }
  void End() {
    if (!histogram) Begin();
    result.entropy = histogram->Entropy();
    if (md5) result.md5 = md5->Finish();
    histogram.reset();
    md5.reset();
    done = true;
  }
};

class Reading {
 public:
  Reading(ImageContext& image, uint32_t needs, FingerprintFigures& figures)
      : image_(image), file_(image.File()), needs_(needs), figures_(figures) {}

  void Run();

 private:
  size_t AddTally(uint64_t start, uint64_t end, bool wants_md5) {
    Tally& tally = tallies_.emplace_back();
    tally.start = start;
    tally.end = end;
    tally.wants_md5 = wants_md5;
    return tallies_.size() - 1;
  }
  void PlanSections(const std::vector<IMAGE_SECTION_HEADER>& headers, uint32_t file_alignment);
  void Feed(uint64_t at, const uint8_t* data, size_t size);
  void FeedTallies(uint64_t at, const uint8_t* data, size_t size);
  void FinishAuthenticode();

  ImageContext& image_;
  FileReader& file_;
  const uint32_t needs_;
  FingerprintFigures& figures_;

  std::optional<Digest> md5_, sha1_, sha256_;
  std::optional<ChecksumSum> checksum_;
  AuthenticodeLayout authenticode_;
  std::optional<FormDigests> linear_, document_;
  std::optional<ForwardRanges> forward_document_;

  std::vector<Tally> tallies_;  // the sections' ranges first, in their order
  size_t section_tallies_ = 0;
  std::vector<size_t> order_;  // of the tallies, by start
  size_t next_ = 0;            // the first in order_ not yet begun
  std::vector<Tally*> active_;
  size_t live_sections_ = 0;
  // The live tallies' ends, the nearest on top.
  using End = std::pair<uint64_t, Tally*>;
  std::priority_queue<End, std::vector<End>, std::greater<End>> ends_;
};

void Reading::PlanSections(const std::vector<IMAGE_SECTION_HEADER>& headers,
                           uint32_t file_alignment) {
  const uint64_t size = figures_.size;
  std::map<std::pair<uint64_t, uint64_t>, uint32_t> seen;
  uint64_t budget = 2 * size + kHashBudgetFloor;
  const bool md5 = (needs_ & kNeedEntropy) != 0;
  for (const IMAGE_SECTION_HEADER& header : headers) {
    SectionFigures section{header, SectionRawRange(header, file_alignment, size), kNoFigures};
    if (!figures_.sections_cut) {
      // Every empty range has the same figures.
      const uint64_t start = section.range.size == 0 ? 0 : section.range.start;
      const std::pair<uint64_t, uint64_t> key{start, section.range.size};
      const auto found = seen.find(key);
      if (found != seen.end()) {
        section.figures = found->second;
      } else if (section.range.size <= budget) {
        budget -= section.range.size;
        section.figures = static_cast<uint32_t>(AddTally(start, start + section.range.size, md5));
        tallies_.back().section = true;
        seen.emplace(key, section.figures);
      } else {
        figures_.sections_cut = true;
      }
    }
    figures_.sections.push_back(section);
  }
  section_tallies_ = tallies_.size();
}

void Reading::Run() {
  const uint64_t size = figures_.size = file_.Size();
  // One walk of the section table for all that read it here.
  std::vector<IMAGE_SECTION_HEADER> headers;
  const SectionTablePlace place = SectionTableOf(image_.Dos(), image_.Nt());
  if (needs_ & (kNeedEntropy | kNeedAnomalies | kNeedAuthenticode | kNeedOverlay)) {
    SectionWalk walk(file_, place);
    IMAGE_SECTION_HEADER header{};
    while (walk.NextSectionHeader(header)) headers.push_back(header);
    figures_.section_table = walk.Cut();
  }
  if (needs_ & (kNeedEntropy | kNeedAnomalies)) PlanSections(headers, place.file_alignment);
  if (needs_ & (kNeedOverlay | kNeedAnomalies))
    figures_.overlay_start = OverlayStart(image_, headers, figures_.section_table.read);
  std::optional<size_t> file_tally, overlay_tally;
  if (needs_ & kNeedEntropy) file_tally = AddTally(0, size, false);
  if ((needs_ & kNeedOverlay) && figures_.overlay_start)
    overlay_tally = AddTally(*figures_.overlay_start, size, false);

  bool whole = false;
  if (needs_ & kNeedFileHashes) {
    md5_.emplace(DigestKind::kMd5);
    sha1_.emplace(DigestKind::kSha1);
    sha256_.emplace(DigestKind::kSha256);
    whole = true;
  }
  const uint32_t stored = image_.Nt().CheckSum();
  if ((needs_ & kNeedChecksum) || ((needs_ & kNeedAnomalies) && stored != 0)) {
    // CheckSum lies 64 bytes into the optional header in both layouts.
    checksum_.emplace(uint64_t{image_.Dos().e_lfanew} + 24 + 64);
    whole = true;
  }
  if (needs_ & kNeedAuthenticode) {
    authenticode_ = LayOutAuthenticode(image_, headers);
    figures_.signed_image = authenticode_.signed_image;
    linear_.emplace(authenticode_.excluded);
    if (!authenticode_.document_is_linear && authenticode_.document_runs_forward) {
      document_.emplace(authenticode_.excluded);
      forward_document_.emplace(authenticode_.document, *document_);
    }
  }

  // What is read: the whole file, or the ranges that the tallies and the Authenticode
  // forms want, which leave the certificate table out.
  std::vector<ByteRange> spans;
  if (whole) {
    spans.push_back({0, size});
  } else {
    if (linear_) spans = RangesBeside(authenticode_.excluded, size);
    for (const Tally& tally : tallies_) spans.push_back({tally.start, tally.end});
    spans = MergeRanges(std::move(spans));
  }
  order_.resize(tallies_.size());
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
  std::stable_sort(order_.begin(), order_.end(),
                   [this](size_t a, size_t b) { return tallies_[a].start < tallies_[b].start; });

  std::vector<uint8_t> block;
  bool reading = true;
  for (const ByteRange& span : spans) {
    for (uint64_t at = span.start; reading && at < span.end;) {
      if (block.empty()) block.resize(kFingerprintBlock);
      const size_t want = static_cast<size_t>(std::min<uint64_t>(span.end - at, block.size()));
      const size_t got = file_.ReadAt(at, block.data(), want);
      if (got > 0) Feed(at, block.data(), got);
      // A read that falls short is the end of the file or a failure, which sticks.
      reading = got == want;
      at += got;
    }
  }
  // What the reading did not reach ends with what it has.
  for (Tally& tally : tallies_) {
    if (!tally.done) tally.End();
  }

  if (md5_) {
    figures_.md5 = md5_->Finish();
    figures_.sha1 = sha1_->Finish();
    figures_.sha256 = sha256_->Finish();
  }
  if (checksum_) figures_.checksum = checksum_->Finish(size);
  for (size_t i = 0; i < section_tallies_; ++i) figures_.ranges.push_back(tallies_[i].result);
  for (SectionFigures& section : figures_.sections) {
    if (section.figures != kNoFigures && tallies_[section.figures].dropped) {
      section.figures = kNoFigures;
      figures_.sections_cut = true;
    }
  }
  if (file_tally) figures_.file_entropy = tallies_[*file_tally].result.entropy;
  if (overlay_tally) figures_.overlay_entropy = tallies_[*overlay_tally].result.entropy;
  if (linear_) FinishAuthenticode();
}

void Reading::Feed(uint64_t at, const uint8_t* data, size_t size) {
  if (md5_) {
    md5_->Update(data, size);
    sha1_->Update(data, size);
    sha256_->Update(data, size);
  }
  if (checksum_) checksum_->Add(at, data, size);
  if (linear_) linear_->Add(at, data, size);
  if (forward_document_) forward_document_->Add(at, data, size);
  FeedTallies(at, data, size);
}

void Reading::FeedTallies(uint64_t at, const uint8_t* data, size_t size) {
  const uint64_t end = at + size;
  for (uint64_t position = at;;) {
    // The ranges that end here end, and those that start here begin: only those that hold
    // the byte at `position` live.
    while (!ends_.empty() && ends_.top().first <= position) {
      Tally* ended = ends_.top().second;
      ends_.pop();
      ended->End();
      if (ended->section) --live_sections_;
      active_[ended->slot] = active_.back();
      active_[ended->slot]->slot = ended->slot;
      active_.pop_back();
    }
    while (next_ < order_.size() && tallies_[order_[next_]].start <= position) {
      Tally& tally = tallies_[order_[next_++]];
      if (tally.end <= position) {
        tally.End();
      } else if (tally.section && live_sections_ == kLiveRanges) {
        tally.dropped = true;
      } else {
        if (tally.section) ++live_sections_;
        tally.Begin();
        tally.slot = active_.size();
        active_.push_back(&tally);
        ends_.push({tally.end, &tally});
      }
    }
    if (position == end) return;
    uint64_t stop = end;
    if (next_ < order_.size()) stop = std::min(stop, tallies_[order_[next_]].start);
    if (!ends_.empty()) stop = std::min(stop, ends_.top().first);
    // Every live range holds the piece up to the next start or end.
    const uint8_t* piece = data + (position - at);
    const auto length = static_cast<size_t>(stop - position);
    if (active_.size() > 1 && length >= kCountedPiece) {
      ByteCounts counted;
      counted.Count(piece, length);
      for (Tally* tally : active_) tally->histogram->Add(piece, length, counted);
    } else {
      for (Tally* tally : active_) tally->histogram->Add(piece, length);
    }
    for (Tally* tally : active_) {
      if (tally->md5) tally->md5->Update(piece, length);
    }
    position = stop;
  }
}

void Reading::FinishAuthenticode() {
  const uint64_t size = figures_.size;
  // The linear form, and the padded one from the same reading.
  figures_.linear = linear_->Peek();
  linear_->AddZeros(static_cast<size_t>((8 - size % 8) % 8));
  figures_.padded = linear_->Finish();
  if (authenticode_.document_is_linear) {
    figures_.document = figures_.linear;
  } else if (document_) {
    figures_.document = document_->Finish();
  } else if (authenticode_.document_bytes <= 2 * size + kHashBudgetFloor) {
    // It goes back through the file: its ranges are read again, in its order.
    FormDigests digests(authenticode_.excluded);
    digests.AddRanges(file_, authenticode_.document);
    figures_.document = digests.Finish();
  } else {
    figures_.document_cut = true;
  }
}

}  // namespace

RawRange SectionRawRange(const IMAGE_SECTION_HEADER& header, uint32_t file_alignment,
                         uint64_t file_size) {
  RawRange range;
  range.start = header.PointerToRawData;
  if (file_alignment >= 0x200) range.start &= ~uint64_t{0x1FF};
  if (range.start >= file_size) return {range.start, 0};
  range.size = std::min<uint64_t>(header.SizeOfRawData, file_size - range.start);
  return range;
}

FingerprintFigures ReadFingerprints(ImageContext& image, uint32_t needs) {
  FingerprintFigures figures;
  Reading(image, needs, figures).Run();
  return figures;
}

}  // namespace orv
