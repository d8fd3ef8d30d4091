// A file in memory whose reads fail at a chosen point: the test seam for what real
// files and real memory do only by chance, an allocation that fails and a read that
// fails part way.
#pragma once

#include <cstdint>
#include <vector>

#include "image/file_reader.h"

namespace orv::test {

class FailingReader final : public FileReader {
 public:
  enum class Failure {
    kNone,
    kOutOfMemory,  // the chosen read throws std::bad_alloc
    kException,    // it throws std::runtime_error("the seam's failure")
    kReadError,    // it fails with an I/O error ("Input/output error"), which sticks
  };
  static constexpr char16_t kReadErrorReason[] = u"Input/output error";

  // Read number `failing_read` (the first is 0) fails as `failure` says; the reads
  // before it deliver the bytes.
  FailingReader(const std::vector<uint8_t>& bytes, uint64_t failing_read, Failure failure);
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t size) override;
  uint64_t Size() override { return memory_.Size(); }

  // The reads asked for, the failing one among them.
  uint64_t Reads() const { return reads_; }

 private:
  MemoryReader memory_;
  uint64_t failing_read_;
  Failure failure_;
  uint64_t reads_ = 0;
};

}  // namespace orv::test
