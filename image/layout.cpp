#include "layout.h"

#include <algorithm>
#include <cstring>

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

ImageFormat ReadImageFormat(FileReader& file, uint32_t e_lfanew) {
  uint8_t magic[2];
  // e_lfanew is a 32-bit offset: Magic of a block at 0xFFFFFFF0 lies past 4 GiB, not at 8.
  ReadZeroFilled(file, uint64_t{e_lfanew} + kNtMagicOffset, magic, sizeof magic);
  return FormatOfMagic(LoadU16(magic));
}

uint32_t SectionTableOffset(const IMAGE_DOS_HEADER& dos, ImageFormat format) {
  return dos.e_lfanew + NtHeadersSize(format);
}

SectionTablePlace FindSectionTable(FileReader& file) {
  const IMAGE_DOS_HEADER dos = ReadDosHeader(file);
  SectionTablePlace place;
  place.e_lfanew = dos.e_lfanew;
  place.format = ReadImageFormat(file, dos.e_lfanew);
  place.offset = SectionTableOffset(dos, place.format);
  return place;
}

SectionWalk::SectionWalk(FileReader& file, uint32_t table_offset)
    : file_(file), next_offset_(table_offset) {}

void SectionWalk::Refill() {
  // Blocks grow so that a short table costs one small read and a long one few reads.
  size_t headers =
      block_.empty() ? 16 : std::min<size_t>(block_.size() / kSectionHeaderSize * 4, 4096);
  block_.assign(headers * kSectionHeaderSize, 0);
  file_.ReadAt(next_offset_, block_.data(), block_.size());
  next_offset_ += block_.size();
  block_pos_ = 0;
}

bool SectionWalk::Next(const uint8_t*& bytes) {
  if (block_pos_ >= block_.size()) Refill();
  bytes = block_.data() + block_pos_;
  block_pos_ += kSectionHeaderSize;
  last_ = bytes;
  return std::any_of(bytes, bytes + kSectionHeaderSize, [](uint8_t b) { return b != 0; });
}

bool SectionWalk::NextSectionHeader(IMAGE_SECTION_HEADER& header) {
  header = IMAGE_SECTION_HEADER{};
  if (ended_) return false;
  const uint8_t* bytes = nullptr;
  const bool more = Next(bytes);
  if (headers_ == kMaxSectionHeaders) {
    // A table of exactly the bound that ends there is whole; only a header behind it cuts.
    cut_ = more;
    ended_ = true;
    return false;
  }
  header = ParseSectionHeader(bytes);
  if (more) {
    ++headers_;
  } else {
    ended_ = true;
  }
  return more;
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
