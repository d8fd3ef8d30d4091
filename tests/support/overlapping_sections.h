// An image whose section headers all claim the same raw data, the whole file: a hostile
// file that makes a reader per header read the file once per header. Shared by the
// fingerprint tests and the fuzzer's seeds.
#pragma once

#include <cstdint>
#include <vector>

namespace orv::test {

// `headers` section headers (65,535, the most there can be, make a file of 2.6 MB), each
// with PointerToRawData `step` × its index and SizeOfRawData the file's length, so that
// with `step` 0 all share one range of raw data; FileAlignment 0, so that no raw pointer
// is rounded. The headers' bytes are never all zero.
std::vector<uint8_t> OverlappingSections(uint32_t headers, uint32_t step = 0);

}  // namespace orv::test
