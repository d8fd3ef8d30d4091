// A module's memory image saved as an image file that readers of files take: the
// headers and every byte as memory holds them, each section's raw data its virtual
// range (PointerToRawData its VirtualAddress, SizeOfRawData its VirtualSize rounded up
// to SectionAlignment), FileAlignment set to SectionAlignment, ImageBase to the module's
// base, and the checksum computed afresh. No other byte changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "image/file_reader.h"

namespace orv {

class SavedImage {
 public:
  // `memory` reads the module from its base (the mapped layout), as many bytes as it
  // holds; the headers are read and rewritten at once.
  SavedImage(FileReader& memory, uint64_t base);

  // The file's length: the module's size.
  uint64_t Size() const { return size_; }
  // Hands the file to `write` in blocks, in order. False when `write` refused a block or
  // the memory could not be read (its reader's ReadError says why): the bytes handed on
  // so far are no whole file.
  bool Write(const std::function<bool(const uint8_t* data, size_t size)>& write);

 private:
  // The file's bytes from `offset`: memory's, with the rewritten headers over them.
  class Reader;

  FileReader& memory_;
  uint64_t size_;
  std::vector<uint8_t> headers_;  // from offset 0, rewritten
};

}  // namespace orv
