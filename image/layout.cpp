#include "layout.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace orv {

IMAGE_DOS_HEADER ReadDosHeader(FileReader& file) {
  uint8_t bytes[kDosHeaderSize];
  ReadZeroFilled(file, 0, bytes, sizeof bytes);
  return ParseDosHeader(bytes);
}

NtHeaders ReadNtHeaders(FileReader& file, uint32_t e_lfanew) {
  // The longer block always: past a PE32 block's end the bytes are simply not used.
  uint8_t bytes[kNtHeadersSize64];
  ReadZeroFilled(file, e_lfanew, bytes, sizeof bytes);
  return ParseNtHeaders(bytes);
}

void ReadImageHeaders(FileReader& file, IMAGE_DOS_HEADER& dos, NtHeaders& nt) {
  dos = ReadDosHeader(file);
  nt = ReadNtHeaders(file, dos.e_lfanew);
}

uint64_t SectionTableOffset(const IMAGE_DOS_HEADER& dos, const NtHeaders& nt) {
  return uint64_t{dos.e_lfanew} + kNtMagicOffset + nt.FileHeader().SizeOfOptionalHeader;
}

SectionTablePlace SectionTableOf(const IMAGE_DOS_HEADER& dos, const NtHeaders& nt) {
  SectionTablePlace place;
  place.e_lfanew = dos.e_lfanew;
  place.format = nt.format;
  place.offset = SectionTableOffset(dos, nt);
  place.count = nt.FileHeader().NumberOfSections;
  place.file_alignment = nt.FileAlignment();
  return place;
}

SectionTablePlace FindSectionTable(FileReader& file) {
  IMAGE_DOS_HEADER dos{};
  NtHeaders nt;
  ReadImageHeaders(file, dos, nt);
  return SectionTableOf(dos, nt);
}

SectionWalk::SectionWalk(FileReader& file, const SectionTablePlace& place)
    : file_(file), next_offset_(place.offset), file_size_(file.Size()), count_(place.count) {}

void SectionWalk::Refill() {
  // Blocks grow so that a short table costs one small read and a long one few reads.
  const size_t left = count_ - read_;
  const size_t headers = std::min<size_t>(
      left, block_.empty() ? 16 : std::min<size_t>(block_.size() / kSectionHeaderSize * 4, 4096));
  block_.assign(headers * kSectionHeaderSize, 0);
  file_.ReadAt(next_offset_, block_.data(), block_.size());
  next_offset_ += block_.size();
  block_pos_ = 0;
}

bool SectionWalk::NextSectionHeader(IMAGE_SECTION_HEADER& header) {
  header = IMAGE_SECTION_HEADER{};
  if (read_ + left_out_ == count_) return false;
  const uint64_t at = next_offset_ - (block_.size() - block_pos_);
  if (at >= file_size_) {
    // Nothing of this header, nor of any after it, is in the file.
    left_out_ = count_ - read_;
    return false;
  }
  if (block_pos_ >= block_.size()) Refill();
  header = ParseSectionHeader(block_.data() + block_pos_);
  block_pos_ += kSectionHeaderSize;
  ++read_;
  return true;
}

std::u16string SectionTableCutText(const SectionTableCut& cut) {
  std::u16string text = u"区段表超出文件末尾，只读取前 ";
  for (char ch : std::to_string(cut.read)) text += static_cast<char16_t>(ch);
  return text + u" 项";
}

std::u16string WidenBytes(const uint8_t* bytes, size_t count) {
  std::u16string text(count, u'\0');
  for (size_t i = 0; i < count; ++i) text[i] = static_cast<char16_t>(bytes[i]);
  return text;
}

std::u16string ReadSectionName(const std::array<uint8_t, 8>& name) {
  size_t length = 0;
  while (length < name.size() && name[length] != 0) ++length;
  return WidenBytes(name.data(), length);
}

bool DirectoryPresent(const IMAGE_DATA_DIRECTORY& entry) {
  return entry.VirtualAddress != 0 || entry.Size != 0;
}

std::u16string_view ReadNarrowStringAt(FileReader& file, uint64_t offset,
                                       char16_t (&buffer)[kMaxNarrowString]) {
  // Most names are short: a first small read nearly always holds the terminator, and
  // the rest is read only when it does not.
  constexpr size_t kFirstRead = 64;
  // A byte that does not arrive ends the name as a zero would, so nothing is zero-filled.
  uint8_t bytes[kMaxNarrowString];
  size_t arrived = file.ReadAt(offset, bytes, kFirstRead);
  const void* terminator = std::memchr(bytes, 0, arrived);
  if (terminator == nullptr && arrived == kFirstRead) {
    arrived += file.ReadAt(offset + kFirstRead, bytes + kFirstRead, kMaxNarrowString - kFirstRead);
    terminator = std::memchr(bytes + kFirstRead, 0, arrived - kFirstRead);
  }
  const size_t length = terminator == nullptr
                            ? arrived
                            : static_cast<size_t>(static_cast<const uint8_t*>(terminator) - bytes);
  for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<char16_t>(bytes[i]);
  return {buffer, length};
}

}  // namespace orv
