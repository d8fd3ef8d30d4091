#include "listings/fingerprints/authenticode_listing.h"

#include <algorithm>
#include <vector>

#include "image/block_read.h"
#include "image/digest.h"
#include "image/layout.h"
#include "image/text.h"

namespace orv {

const std::array<ColumnSpec, 3> kAuthenticodeColumns = {{
    {u"形式", 100, 10},
    {u"SHA-256", 440, 64},
    {u"SHA-1", 280, 40},
}};

namespace {

struct Range {
  uint64_t start;
  uint64_t end;
};

// Both digests of a run of ranges, each less the excluded ones.
class FormDigests {
 public:
  FormDigests(FileReader& file, const std::vector<Range>& excluded)
      : file_(file), excluded_(excluded) {}

  void Add(uint64_t start, uint64_t end) {
    end = std::min(end, file_.Size());
    for (const Range& cut : excluded_) {
      if (start >= end) return;
      if (cut.end <= start || cut.start >= end) continue;
      if (cut.start > start) Feed(start, cut.start);
      start = std::max(start, cut.end);
    }
    if (start < end) Feed(start, end);
  }
  void AddZeros(size_t count) {
    const uint8_t zeros[8] = {};
    sha256_.Update(zeros, count);
    sha1_.Update(zeros, count);
  }
  std::array<std::u16string, 2> Peek() const {
    return {LowerHex(sha256_.Peek()), LowerHex(sha1_.Peek())};
  }
  std::array<std::u16string, 2> Finish() {
    return {LowerHex(sha256_.Finish()), LowerHex(sha1_.Finish())};
  }

 private:
  void Feed(uint64_t start, uint64_t end) {
    ReadInBlocks(file_, start, end - start, [this](const uint8_t* data, size_t size) {
      sha256_.Update(data, size);
      sha1_.Update(data, size);
    });
  }

  FileReader& file_;
  const std::vector<Range>& excluded_;  // in file order, apart
  Digest sha256_{DigestKind::kSha256};
  Digest sha1_{DigestKind::kSha1};
};

// Whether the document's ranges, within the file, run on from 0 without a gap or an
// overlap up to bytes that are all excluded: its form is then the linear one, read once.
bool Contiguous(const std::vector<Range>& document, const std::vector<Range>& excluded,
                uint64_t size) {
  uint64_t at = 0;
  for (const Range& range : document) {
    const uint64_t start = std::min(range.start, size), end = std::min(range.end, size);
    if (start == end) continue;
    if (start != at) return false;
    at = end;
  }
  return at == size || std::any_of(excluded.begin(), excluded.end(), [&](const Range& cut) {
           return cut.start <= at && cut.end >= size;
         });
}

std::array<std::u16string, 2> DocumentDigests(FileReader& file, const std::vector<Range>& excluded,
                                              const std::vector<Range>& document) {
  FormDigests digests(file, excluded);
  for (const Range& range : document) digests.Add(range.start, range.end);
  return digests.Finish();
}

// The ranges that the hash leaves out, in file order and apart, and the certificate
// table's length within the file.
struct Exclusions {
  std::vector<Range> ranges;
  uint64_t table_size = 0;
};

Exclusions ExcludedRanges(ImageContext& image) {
  FileReader& file = image.File();
  const NtHeaders& nt = image.Nt();
  const uint64_t size = file.Size();
  const uint64_t optional = uint64_t{image.Dos().e_lfanew} + 24;
  // CheckSum lies 64 bytes into the optional header in both layouts; the data directories
  // 96 bytes in PE32, 112 in PE32+.
  std::vector<Range> excluded = {{optional + 64, optional + 68}};
  if (nt.NumberOfRvaAndSizes() > kDirectorySecurity) {
    const uint64_t entry = optional + (nt.IsPe32Plus() ? 112 : 96) + 8 * kDirectorySecurity;
    excluded.push_back({entry, entry + 8});
  }
  Exclusions out;
  const std::optional<IMAGE_DATA_DIRECTORY> security = image.Directory(kDirectorySecurity);
  if (security && security->VirtualAddress < size && security->Size > 0) {
    const uint64_t end =
        std::min<uint64_t>(uint64_t{security->VirtualAddress} + security->Size, size);
    out.table_size = end - security->VirtualAddress;
    excluded.push_back({security->VirtualAddress, end});
  }
  std::sort(excluded.begin(), excluded.end(),
            [](const Range& a, const Range& b) { return a.start < b.start; });
  // Ranges that overlap (a certificate table over the headers) are merged.
  for (const Range& range : excluded) {
    if (!out.ranges.empty() && range.start <= out.ranges.back().end) {
      out.ranges.back().end = std::max(out.ranges.back().end, range.end);
    } else {
      out.ranges.push_back(range);
    }
  }
  return out;
}

}  // namespace

std::array<std::u16string, 2> LinearAuthenticode(ImageContext& image) {
  const Exclusions excluded = ExcludedRanges(image);
  FormDigests linear(image.File(), excluded.ranges);
  linear.Add(0, image.File().Size());
  return linear.Finish();
}

ListingResult ListAuthenticode(ImageContext& image, RowSink& sink) {
  FileReader& file = image.File();
  const NtHeaders& nt = image.Nt();
  const uint64_t size = file.Size();
  const Exclusions excluded = ExcludedRanges(image);
  const std::vector<Range>& merged = excluded.ranges;
  const uint64_t table_size = excluded.table_size;
  const bool signed_image = image.Directory(kDirectorySecurity).has_value();

  // The document's form: the headers, the sections by PointerToRawData, the rest. At
  // most 65535 section headers, read up to the end of the file.
  const uint32_t headers = nt.IsPe32Plus() ? nt.pe32_plus.OptionalHeader.SizeOfHeaders
                                           : nt.pe32.OptionalHeader.SizeOfHeaders;
  std::vector<Range> sections;
  SectionWalk walk(file, SectionTableOf(image.Dos(), nt));
  IMAGE_SECTION_HEADER header{};
  while (walk.NextSectionHeader(header)) {
    if (header.SizeOfRawData == 0) continue;
    sections.push_back(
        {header.PointerToRawData, uint64_t{header.PointerToRawData} + header.SizeOfRawData});
  }
  std::stable_sort(sections.begin(), sections.end(),
                   [](const Range& a, const Range& b) { return a.start < b.start; });
  std::vector<Range> document = {{0, headers}};
  uint64_t hashed = headers;
  for (const Range& section : sections) {
    document.push_back(section);
    hashed += section.end - section.start;
  }
  if (size > hashed + table_size) document.push_back({hashed, size - table_size});

  // The linear form, and the padded one from the same reading.
  FormDigests linear(file, merged);
  linear.Add(0, size);
  const std::array<std::u16string, 2> by_file = linear.Peek();
  linear.AddZeros(static_cast<size_t>((8 - size % 8) % 8));
  const std::array<std::u16string, 2> by_padding = linear.Finish();
  const std::array<std::u16string, 2> by_document =
      Contiguous(document, merged, size) ? by_file : DocumentDigests(file, merged, document);

  ListingResult result;
  FailureCount failures;
  if (!failures.Emit(sink, std::array<CellView, 3>{u"文档形式", by_document[0], by_document[1]},
                     result) ||
      !failures.Emit(sink, std::array<CellView, 3>{u"线性形式", by_file[0], by_file[1]}, result)) {
    return result;
  }
  if (!signed_image) {
    failures.Emit(sink, std::array<CellView, 3>{u"补齐 8 字节", by_padding[0], by_padding[1]},
                  result);
  }
  return result;
}

}  // namespace orv
