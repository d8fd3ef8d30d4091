/*
 * Works out which bytes of an image the Authenticode hash leaves out and in what order the
 * document form takes the rest, then feeds blocks of the file to the digests accordingly.
 * ExcludedRanges gives the merged cuts that the layout, RangesBeside and FormDigests share.
 * Document ranges may still contain cuts, because FormDigests::Add removes them while feeding.
 * ForwardRanges sits before it when a single pass in file order serves the document form.
 */
#include "listings/fingerprints/authenticode_ranges.h"

#include <algorithm>

#include "image/block_read.h"

namespace orv {

namespace {

// The ranges left out, sorted and merged, and the certificate table's length within the
// file.
uint64_t ExcludedRanges(ImageContext& image, std::vector<ByteRange>& out) {
  const NtHeaders& nt = image.Nt();
  const uint64_t size = image.File().Size();
  const uint64_t optional = uint64_t{image.Dos().e_lfanew} + 24;
  // CheckSum lies 64 bytes into the optional header in both layouts; the data directories
  // 96 bytes in PE32, 112 in PE32+.
  std::vector<ByteRange> excluded = {{optional + 64, optional + 68}};
  if (nt.NumberOfRvaAndSizes() > kDirectorySecurity) {
    // Each directory entry takes 8 bytes and the certificate table's index is 4. In PE32 with
    // e_lfanew 0x80, the optional header is at 0x98, CheckSum at 0xD8 and this entry at 0x98 + 96
    // + 32 = 0x118.
    const uint64_t entry = optional + (nt.IsPe32Plus() ? 112 : 96) + 8 * kDirectorySecurity;
    excluded.push_back({entry, entry + 8});
  }
  uint64_t table_size = 0;
  const std::optional<IMAGE_DATA_DIRECTORY> security = image.Directory(kDirectorySecurity);
  // A table that starts past the end or is empty cuts nothing. One that runs over is clipped:
  // start 900 and Size 200 in a file of 1000 bytes leave a length of 100.
  if (security && security->VirtualAddress < size && security->Size > 0) {
    // Its "RVA" is a file offset.
    const uint64_t end =
        std::min<uint64_t>(uint64_t{security->VirtualAddress} + security->Size, size);
    table_size = end - security->VirtualAddress;
    excluded.push_back({security->VirtualAddress, end});
  }
  // Ranges that overlap (a certificate table over the headers) are merged.
  out = MergeRanges(std::move(excluded));
  return table_size;
}

}  // namespace

std::vector<ByteRange> AuthenticodeExclusions(ImageContext& image) {
  std::vector<ByteRange> excluded;
  ExcludedRanges(image, excluded);
  return excluded;
}

AuthenticodeLayout LayOutAuthenticode(ImageContext& image,
                                      const std::vector<IMAGE_SECTION_HEADER>& headers) {
  const NtHeaders& nt = image.Nt();
  const uint64_t size = image.File().Size();
  AuthenticodeLayout layout;
  const uint64_t table_size = ExcludedRanges(image, layout.excluded);
  layout.signed_image = image.Directory(kDirectorySecurity).has_value();

  // The headers, the sections by PointerToRawData, the rest.
  const uint32_t size_of_headers = nt.SizeOfHeaders();
  std::vector<ByteRange> sections;
  for (const IMAGE_SECTION_HEADER& header : headers) {
    if (header.SizeOfRawData == 0) continue;
    sections.push_back(
        {header.PointerToRawData, uint64_t{header.PointerToRawData} + header.SizeOfRawData});
  }
  // Stable, so sections with the same start stay in table order and the digest is reproducible.
  std::stable_sort(sections.begin(), sections.end(),
                   [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
  std::vector<ByteRange> document = {{0, size_of_headers}};
  uint64_t hashed = size_of_headers;
  for (const ByteRange& section : sections) {
    document.push_back(section);
    hashed += section.end - section.start;
  }
  // The tail starts at the count of bytes hashed so far, not at the last section's end. With
  // 0x1000 hashed, a size of 0x1500 and a table of 0x200, it is 0x1000 to 0x1300. The test also
  // keeps the range from running backwards.
  if (size > hashed + table_size) document.push_back({hashed, size - table_size});

  // Within the file, and what the reading of each needs.
  uint64_t at = 0;
  bool linear = true, forward = true;
  for (const ByteRange& range : document) {
    const uint64_t start = std::min(range.start, size), end = std::min(range.end, size);
    if (start == end) continue;
    layout.document.push_back({start, end});
    layout.document_bytes += end - start;
    // A gap ends only linear, a step back ends both. After 0–0x400 and 0x400–0x600, a range at
    // 0x500 clears both flags, one at 0x800 only the first.
    linear = linear && start == at;
    forward = forward && start >= at;
    at = std::max(at, end);
  }
  layout.document_runs_forward = forward;
  // Up to the end of the file, or up to bytes that are all left out.
  layout.document_is_linear =
      linear && (at == size || std::any_of(layout.excluded.begin(), layout.excluded.end(),
                                           [&](const ByteRange& cut) {
                                             return cut.start <= at && cut.end >= size;
                                           }));
  return layout;
}

std::vector<ByteRange> RangesBeside(const std::vector<ByteRange>& excluded, uint64_t size) {
  std::vector<ByteRange> kept;
  uint64_t at = 0;
  for (const ByteRange& cut : excluded) {
    if (cut.start >= size) break;
    if (cut.start > at) kept.push_back({at, cut.start});
    // The maximum keeps the position from moving back, and the bytes after the last cut are added
    // below the loop.
    at = std::max(at, cut.end);
  }
  if (at < size) kept.push_back({at, size});
  return kept;
}

void FormDigests::AddRanges(FileReader& file, const std::vector<ByteRange>& ranges) {
  for (const ByteRange& range : ranges) {
    uint64_t at = range.start;
    ReadInBlocks(file, range.start, range.end - range.start, [&](const uint8_t* data, size_t size) {
      Add(at, data, size);
      at += size;
    });
  }
}

// Feeds the pieces between the cuts. A block of 0x10 bytes at 0xD0 with a cut 0xD8–0xDC feeds 8
// bytes, jumps to 0xDC and feeds the last 4. The cuts are scanned from the first on each call, so
// blocks may come in any order.
void FormDigests::Add(uint64_t offset, const uint8_t* data, size_t size) {
  uint64_t start = offset;
  const uint64_t end = offset + size;
  for (const ByteRange& cut : excluded_) {
    if (start >= end) return;
    if (cut.end <= start || cut.start >= end) continue;
    if (cut.start > start) Feed(data + (start - offset), static_cast<size_t>(cut.start - start));
    start = std::max(start, cut.end);
  }
  if (start < end) Feed(data + (start - offset), static_cast<size_t>(end - start));
}

void FormDigests::AddZeros(size_t count) {
  const uint8_t zeros[8] = {};
  // Padding lies past the file, so it bypasses the cuts. Reaching a multiple of 8 takes at most 7
  // zeros.
  Feed(zeros, std::min(count, sizeof zeros));
}

void ForwardRanges::Add(uint64_t offset, const uint8_t* data, size_t size) {
  const uint64_t end = offset + size;
  // next_ lasts between calls, so blocks must come in file order. A range 100–300 takes 100–200
  // from the block 0–200, stays current, and takes the rest from 200–400.
  while (next_ < ranges_.size() && ranges_[next_].start < end) {
    const ByteRange& range = ranges_[next_];
    const uint64_t from = std::max(range.start, offset), to = std::min(range.end, end);
    if (from < to) digests_.Add(from, data + (from - offset), static_cast<size_t>(to - from));
    // A range that goes on past this block waits for the next.
    if (range.end > end) return;
    ++next_;
  }
}

}  // namespace orv
