// Finding and reading the structures of an image in the open file. Nothing here
// reports an error: bytes that are not in the file read as zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file_reader.h"
#include "pe_format.h"

namespace orv {

// Strings from the file hold at most this many characters.
inline constexpr size_t kMaxNarrowString = 255;

// The first step of ReadImageHeaders: the 64-byte DOS header at offset 0.
IMAGE_DOS_HEADER ReadDosHeader(FileReader& file);
// The NT header block at e_lfanew (the second step), in the layout that its Magic
// chooses: 248 bytes for PE32, 264 for PE32+.
NtHeaders ReadNtHeaders(FileReader& file, uint32_t e_lfanew);
// Both steps: the DOS header, then the NT header block at its e_lfanew.
void ReadImageHeaders(FileReader& file, IMAGE_DOS_HEADER& dos, NtHeaders& nt);
// Magic alone, at e_lfanew + 24, for readers that need nothing else of the NT headers.
ImageFormat ReadImageFormat(FileReader& file, uint32_t e_lfanew);

// e_lfanew + 248 for PE32, + 264 for PE32+, as a 32-bit sum; SizeOfOptionalHeader is
// never consulted.
uint32_t SectionTableOffset(const IMAGE_DOS_HEADER& dos, ImageFormat format);

// Where a file's section table starts, and what was read to find it.
struct SectionTablePlace {
  uint32_t e_lfanew = 0;
  ImageFormat format = ImageFormat::kPe32;
  uint32_t offset = 0;
};
// Reads the DOS header and Magic.
SectionTablePlace FindSectionTable(FileReader& file);

// A section table is read up to this many headers (40 MiB) at most. NumberOfSections is
// a 16-bit count and no loader takes more; a file whose table never ends would otherwise
// make every reader hold a header per 40 bytes of it.
inline constexpr uint64_t kMaxSectionHeaders = 1048576;

// A walk of the section table, header after header from its first offset, up to the
// first 40 all-zero bytes or kMaxSectionHeaders headers. The file is read in large
// blocks; the headers are the same as if each were read on its own.
class SectionWalk {
 public:
  SectionWalk(FileReader& file, uint32_t table_offset);
  // Reads the next header; false at the end of the table (an all-zero header) or at the
  // bound.
  bool NextSectionHeader(IMAGE_SECTION_HEADER& header);
  // Whether the walk stopped at the bound with more headers behind it.
  bool CutAtBound() const { return cut_; }
  // The raw 40 bytes of the header last read, all-zero or not; valid until the next call.
  const uint8_t* LastRaw() const { return last_; }

 private:
  void Refill();
  // The next 40 bytes, and whether any of them is not zero.
  bool Next(const uint8_t*& bytes);

  FileReader& file_;
  uint64_t next_offset_;
  std::vector<uint8_t> block_;
  size_t block_pos_ = 0;
  const uint8_t* last_ = nullptr;
  uint64_t headers_ = 0;
  bool ended_ = false;
  bool cut_ = false;
};

// Name bytes up to the first zero and at most eight, widened byte by byte.
std::u16string ReadSectionName(const std::array<uint8_t, 8>& name);
inline std::u16string ReadSectionName(const IMAGE_SECTION_HEADER& header) {
  return ReadSectionName(header.Name);
}

// True unless both VirtualAddress and Size are zero.
bool DirectoryPresent(const IMAGE_DATA_DIRECTORY& entry);

// The zero-terminated 8-bit string at `offset`, widened byte by byte into `buffer`, cut
// after 255 characters; it ends at a zero byte or at the end of the file. Listings read
// one for every row and hand it straight on, so no string goes to the heap.
std::u16string_view ReadNarrowStringAt(FileReader& file, uint64_t offset,
                                       char16_t (&buffer)[kMaxNarrowString]);

// Each byte becomes the UTF-16 code unit of equal value (0x80..0xFF stay as they are).
std::u16string WidenBytes(const uint8_t* bytes, size_t count);

}  // namespace orv
