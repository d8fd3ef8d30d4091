#include "listings/file_map/file_map.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "image/layout.h"
#include "image/messages.h"
#include "listings/directories/debug_listing.h"
#include "listings/directories/directory_span.h"
#include "listings/file_map/byte_targets.h"
#include "listings/fingerprints/entropy_listing.h"
#include "listings/fingerprints/overlay_listing.h"
#include "listings/fingerprints/rich_header_listing.h"
#include "listings/format_notice.h"
#include "listings/header_listing.h"
#include "listings/resources/resource_tree.h"
#include "listings/symbol_listing.h"

namespace orv {

namespace {

// The fixed part of the optional header, before its data directory array.
constexpr uint32_t kOptionalFields32 = 96;
constexpr uint32_t kOptionalFields64 = 112;

// The ranges as they are found, each cut at the end of the file.
class Ranges {
 public:
  Ranges(uint64_t file_size, size_t max_entries) : size_(file_size), max_entries_(max_entries) {}

  // `rva` is the range's own; without one it is translated from the first byte.
  void Add(uint64_t start, uint64_t length, std::u16string what,
           std::optional<uint32_t> rva = std::nullopt) {
    if (start >= size_ || length == 0) return;
    FileMapRow row;
    row.start = start;
    row.end = start + std::min(length, size_ - start);
    row.mapped = rva.has_value();
    row.rva = rva.value_or(0);
    row.what = std::move(what);
    rows_.push_back(std::move(row));
  }
  // Whether the entries of a directory may still go in.
  bool TakeEntry(uint32_t& notices) {
    if (entries_ < max_entries_) return ++entries_, true;
    notices |= kNoticeMapRangesCut;
    return false;
  }
  uint64_t FileSize() const { return size_; }
  std::vector<FileMapRow>& Rows() { return rows_; }

 private:
  uint64_t size_;
  size_t max_entries_;
  std::vector<FileMapRow> rows_;
  size_t entries_ = 0;
};

void AddHeaders(ImageContext& image, Ranges& ranges) {
  const IMAGE_DOS_HEADER& dos = image.Dos();
  ranges.Add(0, kDosHeaderSize, u"IMAGE_DOS_HEADER");
  if (!image.SignaturesPass()) return;
  const uint64_t nt = dos.e_lfanew;
  if (nt > kDosHeaderSize) ranges.Add(kDosHeaderSize, nt - kDosHeaderSize, u"Dos Stub");
  if (const std::optional<RichHeaderMarks> rich = FindRichHeader(image)) {
    const uint64_t start = rich->Start();
    ranges.Add(start, rich->rich + 8 - start, u"Rich 头");
  }
  const SectionTablePlace table = SectionTableOf(dos, image.Nt());
  ranges.Add(nt, table.offset - nt, u"IMAGE_NT_HEADERS");
  ranges.Add(nt, 4, u"Signature");
  ranges.Add(nt + 4, 20, u"IMAGE_FILE_HEADER");
  const bool wide = image.Format() == ImageFormat::kPe32Plus;
  ranges.Add(nt + kNtMagicOffset, image.Nt().FileHeader().SizeOfOptionalHeader,
             wide ? u"IMAGE_OPTIONAL_HEADER64" : u"IMAGE_OPTIONAL_HEADER32");
  const uint32_t directories =
      std::min<uint32_t>(image.Nt().NumberOfRvaAndSizes(), kDataDirectoryCount);
  ranges.Add(nt + kNtMagicOffset + (wide ? kOptionalFields64 : kOptionalFields32),
             uint64_t{8} * directories, u"IMAGE_DATA_DIRECTORY");
  ranges.Add(table.offset, uint64_t{kSectionHeaderSize} * table.count, u"区段表");
}

void AddSections(ImageContext& image, Ranges& ranges) {
  const SectionTablePlace place = SectionTableOf(image.Dos(), image.Nt());
  SectionWalk walk(image.File(), place);
  IMAGE_SECTION_HEADER header{};
  while (walk.NextSectionHeader(header)) {
    const RawRange raw = SectionRawRange(header, place.file_alignment, ranges.FileSize());
    ranges.Add(raw.start, raw.size, u"区段 " + ReadSectionName(header), header.VirtualAddress);
  }
}

void AddDirectories(ImageContext& image, Ranges& ranges) {
  for (int i = 0; i < kDataDirectoryCount; ++i) {
    const std::optional<IMAGE_DATA_DIRECTORY> entry = image.Directory(i);
    if (!entry) continue;
    if (i == kDirectorySecurity) {
      ranges.Add(entry->VirtualAddress, entry->Size, u"证书表");
      continue;
    }
    const Translated<uint32_t> offset = image.Map().RvaToOffset(entry->VirtualAddress);
    if (offset.found) {
      ranges.Add(offset.value, entry->Size, kDirectoryNames[static_cast<size_t>(i)],
                 entry->VirtualAddress);
    }
  }
}

void AddDebugData(ImageContext& image, Ranges& ranges, uint32_t& notices) {
  FailureCount failures;  // a directory that no section holds has no entries to map
  const DirectorySpan span = FindDirectorySpan(image, kDirectoryDebug, failures);
  // The entries as the debug table reads them, where the loader maps them.
  const uint64_t count = span.Records(kDebugDirectoryEntrySize, image.Mapped());
  for (uint64_t i = 0; i < count; ++i) {
    const DebugEntry entry =
        ReadDebugEntry(image.Mapped(), span.RecordRva(kDebugDirectoryEntrySize, i));
    if (entry.PointerToRawData == 0 || entry.SizeOfData == 0) continue;
    if (!ranges.TakeEntry(notices)) return;
    ranges.Add(entry.PointerToRawData, entry.SizeOfData, u"调试数据 " + DebugTypeName(entry.Type),
               entry.AddressOfRawData != 0 ? std::optional<uint32_t>(entry.AddressOfRawData)
                                           : std::nullopt);
  }
}

class ResourceRanges final : public ResourceVisitor {
 public:
  ResourceRanges(ImageContext& image, Ranges& ranges, uint32_t& notices)
      : image_(image), ranges_(ranges), notices_(notices) {}
  bool Entry(const ResourceEntry& entry) override {
    if (!ranges_.TakeEntry(notices_)) return false;
    const Translated<uint32_t> offset = image_.Map().RvaToOffset(entry.data_rva);
    if (!offset.found) return true;
    ranges_.Add(offset.value, entry.size, ResourceDataName(entry), entry.data_rva);
    return true;
  }

 private:
  ImageContext& image_;
  Ranges& ranges_;
  uint32_t& notices_;
};

void AddSymbols(ImageContext& image, Ranges& ranges) {
  const IMAGE_FILE_HEADER& header = image.Nt().FileHeader();
  if (header.PointerToSymbolTable == 0 || header.NumberOfSymbols == 0) return;
  const uint64_t symbols = uint64_t{kSymbolRecordSize} * header.NumberOfSymbols;
  ranges.Add(header.PointerToSymbolTable, symbols, u"COFF 符号表");
  // The string table follows the symbols, its length (itself included) first.
  const uint64_t strings = header.PointerToSymbolTable + symbols;
  uint8_t length[4] = {};
  if (image.File().ReadAt(strings, length, sizeof length) == sizeof length && LoadU32(length) >= 4)
    ranges.Add(strings, LoadU32(length), u"COFF 字符串表");
}

// In file order: by start, a holder before what it holds, equal ranges as found.
void SortInFileOrder(std::vector<FileMapRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const FileMapRow& a, const FileMapRow& b) {
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
}

// Each row's depth: the rows before it that end no earlier hold it whole, counted over
// their ends in a Fenwick tree.
void SetDepths(std::vector<FileMapRow>& rows) {
  std::vector<uint64_t> ends;
  ends.reserve(rows.size());
  for (const FileMapRow& row : rows) ends.push_back(row.end);
  std::sort(ends.begin(), ends.end(), std::greater<uint64_t>());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  std::vector<uint32_t> tree(ends.size() + 1, 0);
  for (FileMapRow& row : rows) {
    // The rank of its end among the ends, largest first, from 1.
    const size_t rank = static_cast<size_t>(
        std::lower_bound(ends.begin(), ends.end(), row.end, std::greater<uint64_t>()) -
        ends.begin() + 1);
    uint32_t holders = 0;
    for (size_t i = rank; i > 0; i -= i & (~i + 1)) holders += tree[i];
    row.depth = holders;
    for (size_t i = rank; i < tree.size(); i += i & (~i + 1)) ++tree[i];
  }
}

// The rows with the gaps between them in their places.
std::vector<FileMapRow> WithGaps(std::vector<FileMapRow> rows, uint64_t file_size) {
  std::vector<FileMapRow> all;
  all.reserve(rows.size() + 16);
  uint64_t covered = 0;
  const auto gap = [&all](uint64_t start, uint64_t end) {
    FileMapRow row;
    row.start = start;
    row.end = end;
    row.unused = true;
    row.what = kUnusedRangeText;
    all.push_back(std::move(row));
  };
  for (FileMapRow& row : rows) {
    if (row.start > covered) gap(covered, row.start);
    covered = std::max(covered, row.end);
    all.push_back(std::move(row));
  }
  if (covered < file_size) gap(covered, file_size);
  return all;
}

// A range without an RVA of its own gets that of its first byte, where the headers or a
// section map it.
void TranslateStarts(ImageContext& image, std::vector<FileMapRow>& rows) {
  for (FileMapRow& row : rows) {
    if (row.mapped || row.start > UINT32_MAX) continue;
    const Translated<uint32_t> rva = image.Map().OffsetToRva(static_cast<uint32_t>(row.start));
    row.mapped = rva.found;
    row.rva = rva.found ? rva.value : 0;
  }
}

}  // namespace

FileMap BuildFileMap(ImageContext& image, size_t max_entries) {
  FileMap map;
  Ranges ranges(image.File().Size(), max_entries);
  if (image.Dos().e_magic == kDosSignature) AddHeaders(image, ranges);
  if (image.SignaturesPass()) {
    AddSections(image, ranges);
    AddDirectories(image, ranges);
    AddDebugData(image, ranges, map.notices_);
    ResourceRanges resources(image, ranges, map.notices_);
    map.notices_ |= WalkResources(image, resources).notices;
    AddSymbols(image, ranges);
    if (const std::optional<uint64_t> overlay = OverlayStart(image))
      ranges.Add(*overlay, ranges.FileSize() - *overlay, u"附加数据");
  }
  std::vector<FileMapRow>& rows = ranges.Rows();
  SortInFileOrder(rows);
  SetDepths(rows);
  map.rows_ = WithGaps(std::move(rows), ranges.FileSize());
  TranslateStarts(image, map.rows_);

  // The holder of every byte: of the rows that hold it, the deepest, then the one that
  // starts last.
  std::vector<HolderIndex::Range> held;
  held.reserve(map.rows_.size());
  for (const FileMapRow& row : map.rows_) held.push_back({row.start, row.end});
  map.holders_.Build(held, [&map](uint32_t a, uint32_t b) {
    const FileMapRow &x = map.rows_[a], &y = map.rows_[b];
    return x.depth != y.depth ? x.depth > y.depth : a > b;
  });
  return map;
}

const FileMapRow* FileMap::Holder(uint64_t offset) const {
  const uint32_t holder = holders_.Find(offset);
  return holder == HolderIndex::kNone ? nullptr : &rows_[holder];
}

}  // namespace orv
