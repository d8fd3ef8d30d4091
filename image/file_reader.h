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

// Keeps a few recently read runs of another reader, so that a listing which reads many
// small neighbouring structures asks the platform for each stretch once. A read that
// misses fetches what it asks for; one that goes on where a held run ends reads ahead,
// twice as far as that run held, up to 64 KiB. So a scan of a table soon reads 64 KiB at
// a time, while reads scattered over the file fetch no more than they ask for: whatever
// the reads, it fetches at most about three times what they ask, plus one run. Lives
// for one listing only: nothing read survives it.
class BlockCacheReader final : public FileReader {
 public:
  explicit BlockCacheReader(FileReader& file);
  BlockCacheReader(const BlockCacheReader&) = delete;
  BlockCacheReader& operator=(const BlockCacheReader&) = delete;
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t size) override;
  uint64_t Size() override { return size_; }
  const FileError& ReadError() const override { return file_.ReadError(); }

 private:
  static constexpr size_t kBlockSize = 64 * 1024;  // the longest read-ahead
  static constexpr size_t kBlocks = 8;
  // A read that begins this close after a held run goes on with it: names a few bytes
  // apart, aligned entries.
  static constexpr uint64_t kRunGap = 256;
  struct Block {
    uint64_t start = UINT64_MAX;
    size_t fetched = 0;  // what was asked of the file
    size_t length = 0;   // what arrived
    uint64_t last_use = 0;
    std::vector<uint8_t> bytes;
    bool Holds(uint64_t offset, size_t size) const {
      return offset >= start && offset - start <= length && size <= length - (offset - start);
    }
  };
  Block* Find(uint64_t offset, size_t size);
  // The reads that miss, and the large ones; out of line, so that the common read stays
  // small.
  size_t ReadThroughBlocks(uint64_t offset, uint8_t* out, size_t size);

  FileReader& file_;
  uint64_t size_;
  uint64_t clock_ = 0;
  Block blocks_[kBlocks];
  Block* recent_ = nullptr;  // the block found last
};

}  // namespace orv
