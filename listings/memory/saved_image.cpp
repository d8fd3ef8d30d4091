#include "listings/memory/saved_image.h"

#include <algorithm>
#include <cstring>

#include "image/block_read.h"
#include "image/module_memory.h"
#include "image/pe_format.h"
#include "listings/fingerprints/checksum_listing.h"
#include "listings/memory/loader_view.h"

namespace orv {

namespace {

// Where the rewritten fields lie from the optional header's start.
constexpr uint32_t kImageBase32 = 28, kImageBase64 = 24, kSectionAlignment = 32,
                   kFileAlignment = 36, kCheckSum = 64;
// From a section header's start.
constexpr uint32_t kVirtualSize = 8, kVirtualAddress = 12, kSizeOfRawData = 16,
                   kPointerToRawData = 20;

void Put32(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value) {
  for (uint64_t i = 0; i < 4 && at + i < bytes.size(); ++i, value >>= 8)
    bytes[static_cast<size_t>(at + i)] = static_cast<uint8_t>(value);
}

uint32_t Get32(const std::vector<uint8_t>& bytes, uint64_t at) {
  uint8_t b[4] = {};
  for (uint64_t i = 0; i < 4 && at + i < bytes.size(); ++i)
    b[i] = bytes[static_cast<size_t>(at + i)];
  return LoadU32(b);
}

}  // namespace

class SavedImage::Reader final : public FileReader {
 public:
  explicit Reader(SavedImage& image) : image_(image) {}
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t size) override {
    if (offset >= image_.size_) return 0;
    const auto count = static_cast<size_t>(std::min<uint64_t>(size, image_.size_ - offset));
    ReadZeroFilled(image_.memory_, offset, out, count);
    if (offset < image_.headers_.size()) {
      const auto over =
          static_cast<size_t>(std::min<uint64_t>(count, image_.headers_.size() - offset));
      std::memcpy(out, image_.headers_.data() + offset, over);
    }
    return image_.memory_.ReadError().Failed() ? 0 : count;
  }
  uint64_t Size() override { return image_.size_; }

 private:
  SavedImage& image_;
};

SavedImage::SavedImage(FileReader& memory, uint64_t base) : memory_(memory), size_(memory.Size()) {
  // The headers up to the end of the section table, a page at least.
  uint8_t dos[kDosHeaderSize] = {};
  ReadZeroFilled(memory, 0, dos, sizeof dos);
  const uint64_t optional = uint64_t{LoadU32(dos + 60)} + kNtMagicOffset;
  uint8_t file_header[kNtMagicOffset] = {};
  ReadZeroFilled(memory, optional - kNtMagicOffset, file_header, sizeof file_header);
  const uint16_t count = LoadU16(file_header + 6);
  const uint64_t table = optional + LoadU16(file_header + 20);
  const uint64_t table_end = table + uint64_t{count} * kSectionHeaderSize;
  headers_.resize(static_cast<size_t>(std::min(size_, std::max<uint64_t>(kPageSize, table_end))));
  ReadZeroFilled(memory, 0, headers_.data(), headers_.size());

  uint8_t magic[2] = {};
  ReadZeroFilled(memory, optional, magic, sizeof magic);
  const bool wide = FormatOfMagic(LoadU16(magic)) == ImageFormat::kPe32Plus;
  const uint32_t alignment = Get32(headers_, optional + kSectionAlignment);
  Put32(headers_, optional + kFileAlignment, alignment);
  if (wide) {
    Put32(headers_, optional + kImageBase64, static_cast<uint32_t>(base));
    Put32(headers_, optional + kImageBase64 + 4, static_cast<uint32_t>(base >> 32));
  } else {
    Put32(headers_, optional + kImageBase32, static_cast<uint32_t>(base));
  }
  for (uint64_t at = table; at < table_end && at < headers_.size(); at += kSectionHeaderSize) {
    const uint32_t virtual_size = Get32(headers_, at + kVirtualSize);
    const uint32_t address = Get32(headers_, at + kVirtualAddress);
    const uint64_t mapped =
        MappedSectionSize(virtual_size, Get32(headers_, at + kSizeOfRawData), alignment);
    const uint64_t held = address < size_ ? std::min(mapped, size_ - address) : 0;
    Put32(headers_, at + kPointerToRawData, address);
    Put32(headers_, at + kSizeOfRawData, static_cast<uint32_t>(held));
  }
  // The sum leaves the field's own bytes out, whatever they hold.
  Reader reader(*this);
  Put32(headers_, optional + kCheckSum, ComputeImageChecksum(reader, optional + kCheckSum));
}

bool SavedImage::Write(const std::function<bool(const uint8_t* data, size_t size)>& write) {
  Reader reader(*this);
  bool written = true;
  const uint64_t handed = ReadInBlocks(reader, 0, size_, [&](const uint8_t* data, size_t size) {
    if (written) written = write(data, size);
  });
  return written && handed == size_ && !memory_.ReadError().Failed();
}

}  // namespace orv
