// Translation between file offsets, virtual addresses (VA) and relative virtual
// addresses (RVA) through the section table, and naming where an address lies.
// All arithmetic is modulo 2^32.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "file_reader.h"
#include "pe_format.h"

namespace orv {

// Called once for every translation that finds no section for its address.
using OutOfRangeNotice = std::function<void()>;

// The section table of one image, read once for one listing (or one conversion) and
// then asked any number of times. Each question gives the result of a walk of the
// table in file order: the first section that holds the address wins. Nothing
// outlives the object; the next listing reads the file again.
class AddressMap {
 public:
  AddressMap(FileReader& file, uint32_t image_base, OutOfRangeNotice notice);

  // Each of the four conversions calls the notice and gives 0 when no section holds
  // the address; OffsetToRva then gives 0 - image base.
  uint32_t OffsetToVa(uint32_t offset);
  uint32_t OffsetToRva(uint32_t offset);
  uint32_t VaToOffset(uint32_t va);
  uint32_t RvaToOffset(uint32_t rva);
  // "IMAGE_DOS_HEADER", "Dos Stub", "IMAGE_NT_HEADERS", a section's name, or
  // "无法定位地址"; never calls the notice.
  std::u16string DescribeLocation(uint32_t rva);

  uint32_t ImageBase() const { return image_base_; }

 private:
  // First-in-table-order lookup over half-open ranges [lo, hi) of 32-bit values.
  class FirstHolderIndex {
   public:
    struct Range {
      uint32_t lo, hi;
    };
    void Build(const std::vector<Range>& ranges);
    // The smallest index whose range holds `value`, or -1.
    int64_t Find(uint32_t value) const;

   private:
    std::vector<uint32_t> starts_;  // sorted breakpoints
    std::vector<int64_t> holder_;   // holder from starts_[i] up to starts_[i + 1]
  };
  enum Kind { kRaw, kVa, kVirtual };
  void Load();
  void BuildIndex(Kind kind);
  void Fail();

  FileReader& file_;
  uint32_t image_base_;
  OutOfRangeNotice notice_;
  bool loaded_ = false;
  uint32_t e_lfanew_ = 0;
  uint32_t table_offset_ = 0;
  IMAGE_SECTION_HEADER first_{};  // the first header read, all-zero or not
  std::vector<IMAGE_SECTION_HEADER> sections_;
  // kRaw: PointerToRawData up to + SizeOfRawData; kVa: ImageBase + VirtualAddress up to
  // + SizeOfRawData; kVirtual: VirtualAddress up to + VirtualSize.
  FirstHolderIndex indexes_[3];
  bool built_[3] = {false, false, false};
};

}  // namespace orv
