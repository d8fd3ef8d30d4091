// The whole dump of one input, as text and as JSON, with every table, those outside the
// default set too. What is printed is
// thrown away: a crash, a leak, undefined behaviour or a slow input is the finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <streambuf>

#include "dump/dump.h"
#include "image/file_reader.h"
#include "listings/table_registry.h"

namespace {

// Enough rows for every table of a small image, few enough that no input may
// legitimately run long.
constexpr uint64_t kMaxRows = 20000;

class NullBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NullBuffer buffer;
  static std::ostream sink(&buffer);
  int status[2];
  for (int json = 0; json < 2; ++json) {
    orv::MemoryReader file(data, size);
    orv::DumpOptions options;
    options.json = json != 0;
    options.max_rows = kMaxRows;
    // The tables that are not dumped by default too, and the strings by a rule that the
    // input's last byte chooses: a short minimum length and the Unicode forms now and then.
    for (const orv::TableEntry& table : orv::Tables()) options.tables.Add(table);
    const uint8_t choice = size > 0 ? data[size - 1] : 0;
    options.listing.strings.min_length = 1 + choice % 8;
    options.listing.strings.utf16_unicode = options.listing.strings.utf8 = (choice & 0x80) != 0;
    status[json] = orv::DumpImage(file, "input", options, sink, sink);
  }
  // Both forms walk the same rows, so they must end for the same reason.
  if (status[0] != status[1] || status[0] < orv::kDumpOk || status[0] > orv::kDumpTruncated) {
    std::abort();
  }
  return 0;
}
