// The one place that touches the bytes of an open image file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_error.h"

namespace orv {

// The reason in the dump's words: "not a regular file", or the platform's own.
std::u16string ReasonText(const FileError& error);

// A reader of the open file. Offsets are 64-bit so that a run that continues past
// 4 GiB never wraps back to the start of the file.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // Copies up to `size` bytes at `offset` into `out`; returns how many arrived.
  // An offset at or past the end of the file delivers nothing.
  virtual size_t ReadAt(uint64_t offset, uint8_t* out, size_t size) = 0;
  // The file's length in bytes.
  virtual uint64_t Size() = 0;
  // The first read that failed for another reason than the end of the file. It sticks:
  // from then on nothing more arrives, so a listing ends as at the end of the file, and
  // its caller reports the failure once the listing has returned.
  virtual const FileError& ReadError() const { return read_error_; }

 protected:
  FileError read_error_;
};

// Zero-fills `out`, then reads into it: bytes that do not arrive stay zero.
void ReadZeroFilled(FileReader& file, uint64_t offset, uint8_t* out, size_t size);

// A file held in memory; tests and the fuzzer read images through it.
class MemoryReader final : public FileReader {
 public:
  MemoryReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit MemoryReader(const std::vector<uint8_t>& bytes)
      : data_(bytes.data()), size_(bytes.size()) {}
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t size) override;
  uint64_t Size() override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Keeps a few recently read blocks of another reader, so that a listing which reads
// many small neighbouring structures asks the platform for each block once. Lives for
// one listing only: nothing read survives it.
class BlockCacheReader final : public FileReader {
 public:
  explicit BlockCacheReader(FileReader& file);
  BlockCacheReader(const BlockCacheReader&) = delete;
  BlockCacheReader& operator=(const BlockCacheReader&) = delete;
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t size) override;
  uint64_t Size() override { return size_; }
  const FileError& ReadError() const override { return file_.ReadError(); }

 private:
  static constexpr size_t kBlockSize = 64 * 1024;
  static constexpr size_t kBlocks = 8;
  struct Block {
    uint64_t start = UINT64_MAX;
    size_t length = 0;
    uint64_t last_use = 0;
    std::vector<uint8_t> bytes;
  };
  const Block& Fetch(uint64_t start);
  Block* Find(uint64_t start);
  // The reads that miss, cross a block edge or are large; out of line, so that the
  // common read stays small.
  size_t ReadThroughBlocks(uint64_t offset, uint8_t* out, size_t size);

  FileReader& file_;
  uint64_t size_;
  uint64_t clock_ = 0;
  Block blocks_[kBlocks];
  Block* recent_ = nullptr;  // the block found last
};

}  // namespace orv
