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

// Where the section table starts: right after the optional header, at e_lfanew + 24 +
// SizeOfOptionalHeader, summed in 64 bits so that a huge e_lfanew never wraps back to
// the start of the file. The loader reads it there, whatever the optional header's size.
uint64_t SectionTableOffset(const IMAGE_DOS_HEADER& dos, const NtHeaders& nt);

// Where a file's section table lies, how many headers it holds, and the alignment that
// the translations round raw pointers by.
struct SectionTablePlace {
  uint32_t e_lfanew = 0;
  ImageFormat format = ImageFormat::kPe32;
  uint64_t offset = 0;
  uint16_t count = 0;  // NumberOfSections
  uint32_t file_alignment = 0;
};
SectionTablePlace SectionTableOf(const IMAGE_DOS_HEADER& dos, const NtHeaders& nt);
// Reads the DOS and NT headers for it.
SectionTablePlace FindSectionTable(FileReader& file);

// How much of a section table was read: a table ends early at the first header that
// starts past the end of the file.
struct SectionTableCut {
  uint32_t read = 0;
  uint32_t left_out = 0;  // headers counted by NumberOfSections that lie past the end
};

// A walk of the section table: NumberOfSections headers from its first offset, all-zero
// ones included, up to the first that starts past the end of the file. A header that the
// end of the file cuts reads zero-filled. The file is read in large blocks; the headers
// are the same as if each were read on its own.
class SectionWalk {
 public:
  SectionWalk(FileReader& file, const SectionTablePlace& place);
  // Reads the next header; false once the table's headers are all read, or at the end of
  // the file.
  bool NextSectionHeader(IMAGE_SECTION_HEADER& header);
  // How many headers the walk read so far, and how many the end of the file left out.
  SectionTableCut Cut() const { return {read_, left_out_}; }

 private:
  void Refill();

  FileReader& file_;
  uint64_t next_offset_;
  uint64_t file_size_;
  uint32_t count_;
  uint32_t read_ = 0;
  uint32_t left_out_ = 0;
  std::vector<uint8_t> block_;
  size_t block_pos_ = 0;
};

// The notice for a table that ran past the end of the file: "区段表超出文件末尾，只读取前
// N 项", N being the headers read.
std::u16string SectionTableCutText(const SectionTableCut& cut);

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
