/*
 * Counts each read before forwarding it, so one that throws counts too.
 */
#include "tests/support/counting_reader.h"

namespace orv::test {

size_t CountingReader::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  ++reads_;
  const size_t arrived = file_.ReadAt(offset, out, size);
  bytes_ += arrived;
  return arrived;
}

}  // namespace orv::test
