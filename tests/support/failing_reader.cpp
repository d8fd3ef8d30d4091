/*
 * Serves reads from memory and makes one chosen read throw or return an error; a read error
 * sticks, so later reads deliver nothing.
 */
#include "tests/support/failing_reader.h"

#include <new>
#include <stdexcept>

namespace orv::test {

FailingReader::FailingReader(const std::vector<uint8_t>& bytes, uint64_t failing_read,
                             Failure failure)
    : memory_(bytes), failing_read_(failing_read), failure_(failure) {}

size_t FailingReader::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  // Numbered before any exit, so a read that throws or is refused still counts.
  const uint64_t read = reads_++;
  if (read_error_.Failed()) return 0;
  if (failure_ == Failure::kNone || read != failing_read_) return memory_.ReadAt(offset, out, size);
  switch (failure_) {
    case Failure::kOutOfMemory:
      throw std::bad_alloc();
    case Failure::kException:
      throw std::runtime_error("the seam's failure");
    default:
      read_error_ = {FileError::Kind::kSystem, kReadErrorReason};
      return 0;
  }
}

}  // namespace orv::test
