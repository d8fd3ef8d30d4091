// The whole dump of one input, as text and as JSON, with every table, those outside the
// default set too: as a file, then as a module's memory whose file is the input (so that
// the comparison reads both), and that memory saved as an image. What is printed is
// thrown away: a crash, a leak, undefined behaviour or a slow input is the finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <streambuf>

#include <cstring>
#include <memory>

#include "dump/dump.h"
#include "image/file_reader.h"
#include "image/running_module.h"
#include "listings/memory/saved_image.h"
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

// A process whose memory holds the input at kBase, its one module.
constexpr uint64_t kBase = 0x10000000;
class InputProcess final : public orv::ProcessMemory {
 public:
  InputProcess(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Read(uint64_t address, uint8_t* out, size_t size) override {
    if (address < kBase || address - kBase > size_ || size > size_ - (address - kBase))
      return false;
    std::memcpy(out, data_ + (address - kBase), size);
    return true;
  }
  orv::FileError Lost() override { return {}; }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NullBuffer buffer;
  static std::ostream sink(&buffer);
  InputProcess process(data, size);
  const orv::LoadedModule input{u"input", kBase, static_cast<uint32_t>(size)};
  int status[2][2];
  for (int memory = 0; memory < 2; ++memory) {
    for (int json = 0; json < 2; ++json) {
      orv::DumpOptions options;
      options.json = json != 0;
      options.max_rows = kMaxRows;
      // The tables that are not dumped by default too, and the strings by a rule that the
      // input's last byte chooses: a short minimum length and the Unicode forms now and then.
      for (const orv::TableEntry& table : orv::Tables()) options.tables.Add(table);
      const uint8_t choice = size > 0 ? data[size - 1] : 0;
      options.listing.strings.min_length = 1 + choice % 8;
      options.listing.strings.utf16_unicode = options.listing.strings.utf8 = (choice & 0x80) != 0;
      if (memory == 0) {
        orv::MemoryReader file(data, size);
        status[memory][json] = orv::DumpImage(file, "input", options, sink, sink);
        continue;
      }
      orv::RunningModule module(
          1, input, process, [&input] { return std::vector<orv::LoadedModule>{input}; },
          [data, size](const std::u16string&, orv::FileError&) {
            return std::make_unique<orv::MemoryReader>(data, size);
          });
      status[memory][json] = orv::DumpModuleImage(module, "input", options, sink, sink);
    }
    // Both forms walk the same rows, so they must end for the same reason.
    if (status[memory][0] != status[memory][1] || status[memory][0] < orv::kDumpOk ||
        status[memory][0] > orv::kDumpTruncated) {
      std::abort();
    }
  }
  orv::ModuleMemoryReader memory(process, kBase, static_cast<uint32_t>(size));
  orv::SavedImage saved(memory, kBase);
  uint64_t written = 0;
  if (!saved.Write([&written](const uint8_t*, size_t count) {
        written += count;
        return true;
      }) ||
      written != size) {
    std::abort();
  }
  return 0;
}
