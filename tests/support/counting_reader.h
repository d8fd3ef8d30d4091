// A reader that counts what is asked of the reader it wraps: the test seam for how much a
// listing or a dump reads of a file, whatever the file holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/file_reader.h"

namespace orv::test {

class CountingReader final : public FileReader {
 public:
  explicit CountingReader(FileReader& file) : file_(file) {}
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t size) override;
  uint64_t Size() override { return file_.Size(); }
  const FileError& ReadError() const override { return file_.ReadError(); }

  uint64_t Reads() const { return reads_; }
  // The bytes that arrived, in all.
  uint64_t Bytes() const { return bytes_; }

 private:
  FileReader& file_;
  uint64_t reads_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace orv::test
