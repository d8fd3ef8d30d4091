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

// Keeps a few recently read stretches of another reader, so that a listing which reads
// many small neighbouring structures asks the platform for each stretch once. A read that
// misses fetches the whole 64 KiB block around it while what was fetched stays within
// twice what the reads asked for, plus 256 KiB: the tables of a real image lie close
// together, and are read a block at a time. Past that, a read fetches what it asks for,
// and one that goes on where a held stretch ends reads ahead, twice as far as the reads
// of its run asked, up to 64 KiB: a scan soon reads 64 KiB at a time again, while reads
// scattered over a large file fetch no more than they ask. Whatever the reads, it
// fetches at most about five times what they ask, plus 256 KiB. Lives for one listing
// only: nothing read survives it.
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
  // A read that begins this close after a held stretch goes on with it: names a few
  // bytes apart, aligned entries.
  static constexpr uint64_t kRunGap = 256;
  static constexpr uint64_t kFreeFetch = 256 * 1024;
  struct Block {
    uint64_t start = UINT64_MAX;
    size_t length = 0;  // what arrived
    uint64_t end = 0;   // start + length
    uint64_t run = 0;   // what the reads of its run asked, those it went on from included
    uint64_t last_use = 0;
    std::vector<uint8_t> bytes;
    // Whether it holds the bytes from `offset` up to `last`, which does not wrap.
    bool Holds(uint64_t offset, uint64_t last) const { return offset >= start && last <= end; }
  };
  // The reads that no stretch holds whole, and the large ones; out of line, so that the
  // common read stays small.
  size_t ReadThroughBlocks(uint64_t offset, uint8_t* out, size_t size);
  // The stretch that holds the byte at `position`, if any.
  Block* Holding(uint64_t position);
  // Counts in the run of the stretch read last the reads it served, all but the `pending`
  // bytes of the read now.
  void Settle(size_t pending);
  // Makes `block` the stretch read last, once the one before is settled; the `pending`
  // bytes count in this one's run.
  void Use(Block& block, size_t pending);
  // A stretch from `position` on, with the `size` bytes a read asks for there, fetched
  // into the stretch used least recently.
  Block& Fetch(uint64_t position, size_t size);

  FileReader& file_;
  uint64_t size_;
  uint64_t clock_ = 0;
  uint64_t asked_ = 0;    // by the reads below kBlockSize
  uint64_t fetched_ = 0;  // for them
  uint64_t settled_ = 0;  // asked_ when the reads of recent_ were last added to its run
  Block blocks_[kBlocks];
  Block* recent_ = nullptr;  // the block found last
};

}  // namespace orv
