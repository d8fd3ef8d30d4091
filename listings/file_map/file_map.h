// The file map: every range of the file that a structure holds, in file order, with how
// deep it nests in the others, and the gaps that none holds. The --layout table lists it,
// and the hex view names from it the structure that holds a byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/holder_index.h"
#include "image/image_context.h"

namespace orv {

// What a gap is called: bytes that no structure holds.
inline constexpr char16_t kUnusedRangeText[] = u"未使用";

// Resource and debug entries beyond this many are left out of the map, with a notice: a
// crafted directory may count millions, and the map is sorted whole before a row goes out.
inline constexpr size_t kMaxMapRanges = 262144;

struct FileMapRow {
  uint64_t start = 0;
  uint64_t end = 0;     // the offset just past the range, never past the end of the file
  uint32_t depth = 0;   // how many ranges of the map hold this one whole
  bool mapped = false;  // the range has an RVA: its own, or that of its first byte
  uint32_t rva = 0;
  bool unused = false;  // a gap
  std::u16string what;

  uint64_t Size() const { return end - start; }
};

class FileMap {
 public:
  // In file order: by start, a range before those it holds, equal ranges in the order in
  // which the map finds them (headers, sections, directories, their entries, the rest).
  const std::vector<FileMapRow>& Rows() const { return rows_; }
  // The innermost row that holds the byte at `offset`: the deepest, and of equally deep
  // ones the one that starts last. Null past the end of the file.
  const FileMapRow* Holder(uint64_t offset) const;
  // The FormatNotice bits of what building it met.
  uint32_t Notices() const { return notices_; }

 private:
  friend FileMap BuildFileMap(ImageContext& image, size_t max_entries);
  std::vector<FileMapRow> rows_;
  // Which row holds each byte.
  HolderIndex holders_;
  uint32_t notices_ = 0;
};

// The ranges, each cut at the end of the file, and those of no byte left out:
// - with the MZ signature, IMAGE_DOS_HEADER; with the PE signature too, the DOS stub up to
//   e_lfanew with the Rich header in it, IMAGE_NT_HEADERS up to the section table with
//   the signature, the file header, the optional header (SizeOfOptionalHeader long) and
//   its data directory array, and the section table;
// - each section's raw data, its raw pointer as the loader takes it;
// - each data directory at the offset of its RVA, where a section or the headers hold it,
//   and the certificate table at its file offset; each debug entry's data at its
//   PointerToRawData; each resource entry's data, named as the resource table names it;
// - the COFF symbol table and its string table, and the overlay;
// - and the gaps between them, "未使用".
// Of the resource and debug entries it takes `max_entries`, kMaxMapRanges but in tests.
FileMap BuildFileMap(ImageContext& image, size_t max_entries = kMaxMapRanges);

}  // namespace orv
