// A module of a running process as it lies in memory: a reader of its bytes from its
// base, in the mapped layout (an offset is an RVA), over the platform's reads of the
// process's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "base/file_error.h"
#include "image/file_reader.h"

namespace orv {

inline constexpr uint32_t kPageSize = 0x1000;

// The memory of a process, as the platform reads it.
class ProcessMemory {
 public:
  virtual ~ProcessMemory() = default;
  // Copies `size` bytes from `address`; false when not all of them could be read.
  virtual bool Read(uint64_t address, uint8_t* out, size_t size) = 0;
  // Asked after a read failed: why no byte of the process can be read any more (it has
  // ended), or nothing when only the pages of that read could not be read.
  virtual FileError Lost() = 0;
};

// The bytes of one module, from its base up to its size, read in blocks. A page that
// cannot be read reads as zeros and is kept, so that the reader's user can say which
// pages those were; once the process is lost, nothing more arrives and ReadError says
// why, as a file's reader does after a failed read.
class ModuleMemoryReader final : public FileReader {
 public:
  ModuleMemoryReader(ProcessMemory& memory, uint64_t base, uint32_t size)
      : memory_(memory), base_(base), size_(size) {}
  ModuleMemoryReader(const ModuleMemoryReader&) = delete;
  ModuleMemoryReader& operator=(const ModuleMemoryReader&) = delete;

  size_t ReadAt(uint64_t offset, uint8_t* out, size_t size) override;
  uint64_t Size() override { return size_; }
  uint64_t Base() const { return base_; }
  // The RVAs of the pages that could not be read, each a page's start.
  const std::set<uint32_t>& UnreadablePages() const { return unreadable_; }

 private:
  // The pages of a read that failed whole, one by one.
  void ReadPages(uint64_t offset, uint8_t* out, size_t size);

  ProcessMemory& memory_;
  uint64_t base_;
  uint64_t size_;
  std::set<uint32_t> unreadable_;
};

// "N 页无法读取，按 0 读出：00005000-00005FFF, ..." (the ranges of adjacent pages, at most
// eight, then "..."); empty when every page was read.
std::u16string UnreadablePagesText(const std::set<uint32_t>& pages);

}  // namespace orv
