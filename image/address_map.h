// Translation between file offsets, virtual addresses (VA) and relative virtual
// addresses (RVA) through the section table, and naming where an address lies.
// File offsets and RVAs are 32-bit, with arithmetic modulo 2^32. A VA is 32-bit in a
// PE32 image, where it wraps modulo 2^32 too, and 64-bit in a PE32+ image, where
// RVA = VA - ImageBase modulo 2^64 and an RVA of 2^32 or more lies in no section.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "file_reader.h"
#include "holder_index.h"
#include "layout.h"
#include "pe_format.h"

namespace orv {

// A translated address, and whether the header area or a section held it. When none
// did, the value is the one that the caller goes on with: 0 (for OffsetToRva, 0 minus the
// image base); the caller decides what to tell.
// Where an image's bytes lie in what the reader reads: as a file lays them out, where
// each section's raw data lies at its PointerToRawData, or as the loader maps it (a
// module in a process's memory), where each byte lies at its RVA.
enum class ImageLayout { kFile, kMapped };

template <typename T>
struct Translated {
  T value = 0;
  bool found = true;
};

// What the loader maps at an RVA, and for how many bytes from it on that stays so: the
// file's bytes from `offset` (the header area, or a section's raw data), zeros (a
// section's virtual tail, past its SizeOfRawData but within its VirtualSize), or nothing.
struct MappedPlace {
  enum Kind { kFile, kZeros, kNone };
  Kind kind = kNone;
  uint32_t offset = 0;  // kFile: the file offset of the RVA
  uint64_t run = 0;     // at least 1, and never past 2^32
};

// The section table of one image, read once for one listing (or one conversion) and
// then asked any number of times. Each question gives the result of a walk of the
// table in file order: the first section that holds the address wins. Nothing
// outlives the object; the next listing reads the file again.
class AddressMap {
 public:
  // `image_base` is the header's; a PE32 image uses its low 32 bits. In the mapped layout
  // an offset is the RVA itself, and the reader's size bounds both.
  AddressMap(FileReader& file, uint64_t image_base, ImageLayout layout = ImageLayout::kFile);

  // Each gives 0, not found, when no section holds the address; OffsetToRva then gives
  // 0 - image base (its low 32 bits).
  Translated<uint64_t> OffsetToVa(uint32_t offset);
  Translated<uint32_t> OffsetToRva(uint32_t offset);
  Translated<uint32_t> VaToOffset(uint64_t va);
  Translated<uint32_t> RvaToOffset(uint32_t rva);
  // The RVA of a VA: VA - image base, modulo 2^32 in a PE32 image; not found in a PE32+
  // image when it is 2^32 or more.
  Translated<uint32_t> VaToRva(uint64_t va);
  // Where the image that the loader maps holds `rva`, by the rules of RvaToOffset: the
  // header area and each section's raw data hold the file's bytes, the rest of a
  // section's VirtualSize holds zeros. In the mapped layout the reader holds every RVA
  // below its size at that offset.
  MappedPlace Place(uint32_t rva);
  // "IMAGE_DOS_HEADER", "Dos Stub", "IMAGE_NT_HEADERS", a section's name, or
  // "无法定位地址"; naming no place is no failure.
  std::u16string DescribeLocation(uint32_t rva);
  // The section whose raw data holds file offset `offset`, the first in table order: its
  // index in the table, or nothing when none does (the headers may still hold it).
  std::optional<uint32_t> SectionHoldingOffset(uint32_t offset);
  // The name of section `index` of those the map read, and its raw data as the loader
  // takes it: from the rounded raw pointer, SizeOfRawData bytes (nothing for no section).
  std::u16string SectionName(uint32_t index);
  struct RawData {
    uint32_t start = 0;
    uint32_t size = 0;
  };
  RawData SectionRawData(uint32_t index);

  // The layout that Magic chose, and the image base that the translations use.
  ImageFormat Format();
  ImageLayout Layout() const { return layout_; }
  uint64_t ImageBase();
  // How much of the section table the map read; nothing while no question has made it
  // read the table.
  const SectionTableCut& SectionTable() const { return table_cut_; }

 private:
  // What a translation needs of a section header; the rest of its 40 bytes is not kept.
  // RawStart is PointerToRawData as the loader takes it: rounded down to 0x200 when
  // FileAlignment is at least that.
  struct Section {
    std::array<uint8_t, 8> Name;
    uint32_t VirtualSize;
    uint32_t VirtualAddress;
    uint32_t SizeOfRawData;
    uint32_t RawStart;
  };
  // kRaw: RawStart up to + SizeOfRawData; kVa: for PE32, ImageBase +
  // VirtualAddress up to + SizeOfRawData, modulo 2^32, and for PE32+ the same range as
  // RVAs, VirtualAddress up to + SizeOfRawData; kVirtual: VirtualAddress up to +
  // VirtualSize.
  enum Kind { kRaw, kVa, kVirtual };
  void Load();
  void BuildIndex(Kind kind);
  static Translated<uint32_t> Fail() { return {0, false}; }
  // In the mapped layout, an RVA held by the reader is its own offset.
  Translated<uint32_t> Mapped(uint64_t rva) {
    return rva < file_.Size() ? Translated<uint32_t>{static_cast<uint32_t>(rva), true} : Fail();
  }
  bool Wide() const { return format_ == ImageFormat::kPe32Plus; }

  FileReader& file_;
  uint64_t header_image_base_;
  ImageLayout layout_;
  bool loaded_ = false;
  ImageFormat format_ = ImageFormat::kPe32;
  uint64_t image_base_ = 0;  // as the format uses it
  uint32_t e_lfanew_ = 0;
  // Where the headers end: the section table's offset, not wrapped.
  uint64_t table_offset_ = 0;
  // The first header, all-zero or not (0 without one): below its bounds lie the headers.
  uint32_t first_raw_start_ = 0;
  uint32_t first_virtual_address_ = 0;
  std::vector<Section> sections_;
  SectionTableCut table_cut_;
  // Sections by their ranges of each kind, the first in table order holding.
  HolderIndex indexes_[3];
  bool built_[3] = {false, false, false};
};

}  // namespace orv
