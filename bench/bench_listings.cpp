// Speed of the core listings on large images: address translations, the export rows and
// the thunks of every import descriptor, written into a list that keeps nothing. The
// images are the build's generated ones and the largest DLLs that Wine ships.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "image/address_map.h"
#include "image/file_reader.h"
#include "image/image_context.h"
#include "image/layout.h"
#include "listings/export_listing.h"
#include "listings/import_listing.h"
#include "listings/section_listing.h"

namespace {

// Loads each image whole into memory before any timing, then registers four benchmarks per image,
// each handed a pointer to it. Every timed pass builds its own reader and its own context or map,
// so parsing the headers again is part of the measured time and no pass profits from an earlier
// one. The listing benchmarks write into a sink that only adds up rows and cell sizes, and take
// their throughput from the row count of the last pass. The translation benchmark instead draws
// its addresses once, outside the timed loop, and counts lookups.
constexpr char kWineDlls[] = "/usr/lib/i386-linux-gnu/wine/i386-windows";
constexpr size_t kLargestWineDlls = 5;
constexpr size_t kSampledAddresses = 1 << 14;

struct Image {
  std::string name;
  std::vector<uint8_t> bytes;
  // Taken from the headers at load time, because each timed pass needs it to build its context or
  // map.
  uint64_t image_base = 0;
  uint32_t highest_rva = 0;  // the end of the highest section, by VirtualSize
};

// Counts what it is given, so that no listing work can be optimised away.
class NullList final : public orv::ExportSink {
 public:
  bool Row(const orv::CellView* cells, size_t count) override {
    ++rows;
    for (size_t i = 0; i < count; ++i) characters += cells[i].size();
    return true;
  }
  // Adds to the characters only, so the row count stays the number of Row calls.
  void Field(orv::ExportField, orv::CellView text) override { characters += text.size(); }

  uint64_t rows = 0;
  uint64_t characters = 0;
};

// False means that the file could not be opened. The image is then untouched, which lets main
// offer the same slot to the next path.
bool LoadImage(const std::filesystem::path& path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  image.name = path.filename().string();
  image.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  orv::MemoryReader file(image.bytes);
  orv::IMAGE_DOS_HEADER dos;
  orv::NtHeaders nt;
  orv::ReadImageHeaders(file, dos, nt);
  image.image_base = nt.ImageBase();
  orv::SectionWalk walk(file, orv::SectionTableOf(dos, nt));
  orv::IMAGE_SECTION_HEADER header;
  while (walk.NextSectionHeader(header)) {
    image.highest_rva = std::max(image.highest_rva, header.VirtualAddress + header.VirtualSize);
  }
  return true;
}

// Takes the rows of one pass, not a running total, since it multiplies by the iterations itself:
// 500 rows over 10 iterations are reported as 5,000 items.
void ReportRows(benchmark::State& state, uint64_t rows_per_run) {
  state.counters["rows"] = static_cast<double>(rows_per_run);
  state.SetItemsProcessed(static_cast<int64_t>(rows_per_run) * state.iterations());
}

void ListSections(benchmark::State& state, const Image* image) {
  uint64_t rows = 0;
  for (auto _ : state) {
    orv::MemoryReader file(image->bytes);
    orv::ImageContext context(file, image->image_base);
    NullList list;
    orv::ListSections(context, list);
    benchmark::DoNotOptimize(list.characters);
    rows = list.rows;
  }
  ReportRows(state, rows);
}

// A fresh map each run, so that reading the section table and building its lookup count.
void Translations(benchmark::State& state, const Image* image) {
  std::vector<uint32_t> rvas(kSampledAddresses);
  std::vector<uint32_t> offsets(kSampledAddresses);
  // A fixed seed gives the same addresses for an image on every run, so timings can be compared.
  // The generator relies on unsigned 32-bit wraparound.
  uint32_t seed = 12345;
  // The extra 0x1000 lets some samples fall past the last section, so that failed lookups are
  // timed too. The lower bound of 1 serves an image without sections, whose span becomes 0x1001.
  const uint64_t rva_span = std::max<uint64_t>(image->highest_rva, 1) + 0x1000;
  const uint64_t offset_span = image->bytes.size() + 0x1000;
  for (size_t i = 0; i < kSampledAddresses; ++i) {
    seed = seed * 1664525 + 1013904223;
    rvas[i] = static_cast<uint32_t>(seed % rva_span);
    seed = seed * 1664525 + 1013904223;
    offsets[i] = static_cast<uint32_t>(seed % offset_span);
  }
  uint64_t notices = 0;
  for (auto _ : state) {
    orv::MemoryReader file(image->bytes);
    orv::AddressMap map(file, image->image_base);
    uint32_t sum = 0;
    for (size_t i = 0; i < kSampledAddresses; ++i) {
      const orv::Translated<uint32_t> offset = map.RvaToOffset(rvas[i]);
      const orv::Translated<uint32_t> rva = map.OffsetToRva(offsets[i]);
      sum += offset.value + rva.value;
      notices += !offset.found + !rva.found;
      // Describes one address in 16, which makes 1,024 descriptions beside the 32,768 translations
      // of a pass. They take time but are not counted as items.
      if (i % 16 == 0) sum += static_cast<uint32_t>(map.DescribeLocation(rvas[i]).size());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(2 * kSampledAddresses) * state.iterations());
  benchmark::DoNotOptimize(notices);
}

void ListExports(benchmark::State& state, const Image* image) {
  uint64_t rows = 0;
  for (auto _ : state) {
    orv::MemoryReader file(image->bytes);
    orv::ImageContext context(file, image->image_base);
    NullList view;
    orv::ListExports(context, view);
    benchmark::DoNotOptimize(view.characters);
    rows = view.rows;
  }
  ReportRows(state, rows);
}

// The descriptors, then the thunks of each, as a click on every row would list them.
void ListAllImportThunks(benchmark::State& state, const Image* image) {
  uint64_t rows = 0;
  for (auto _ : state) {
    orv::MemoryReader file(image->bytes);
    orv::ImageContext context(file, image->image_base);
    NullList upper;
    orv::ListImportDescriptors(context, upper);
    NullList lower;
    // The descriptor's row number, from 0, is what selects its thunks. All calls share one context
    // and one lower list, so the rows reported are the total over all descriptors, without the
    // descriptor rows themselves.
    for (uint64_t row = 0; row < upper.rows; ++row) {
      orv::ListImportThunks(context, row, lower);
    }
    benchmark::DoNotOptimize(lower.characters);
    rows = lower.rows;
  }
  ReportRows(state, rows);
}

std::vector<std::filesystem::path> LargestWineDlls() {
  std::vector<std::pair<uintmax_t, std::filesystem::path>> dlls;
  std::error_code error;
  // With an error code, a missing folder yields an empty range instead of an exception, and only
  // the generated images are then measured.
  for (const auto& entry : std::filesystem::directory_iterator(kWineDlls, error)) {
    if (entry.path().extension() == ".dll" && entry.is_regular_file(error)) {
      dlls.emplace_back(entry.file_size(error), entry.path());
    }
  }
  // Sorting through reverse iterators puts the largest size first; equal sizes fall back to
  // comparing paths.
  std::sort(dlls.rbegin(), dlls.rend());
  std::vector<std::filesystem::path> paths;
  for (size_t i = 0; i < dlls.size() && i < kLargestWineDlls; ++i) paths.push_back(dlls[i].second);
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> paths;
  for (const char* name :
       {"many_exports.dll", "many_sections.bin", "big_library.bin", "endless_sections.bin"}) {
    paths.push_back(std::filesystem::path(ORVALDIN_BENCH_IMAGES) / name);
  }
  for (const auto& path : LargestWineDlls()) paths.push_back(path);

  // Registered benchmarks keep a pointer into this, so it is filled before any of them.
  std::vector<Image> images(paths.size());
  size_t loaded = 0;
  for (const auto& path : paths) {
    // The index moves on only after a success, so loaded images stay contiguous and the unused
    // slots gather at the end, where the resize drops them.
    if (LoadImage(path, images[loaded])) {
      ++loaded;
    } else {
      std::fprintf(stderr, "orvaldin_bench: skipping %s (cannot read it)\n", path.c_str());
    }
  }
  images.resize(loaded);

  for (const Image& image : images) {
    const Image* p = &image;
    // The name is a temporary that lasts only for this call; the library keeps its own copy. The
    // pointer is passed on as the function's second argument.
    benchmark::RegisterBenchmark(("ListSections/" + image.name).c_str(), ListSections, p);
    benchmark::RegisterBenchmark(("Translations/" + image.name).c_str(), Translations, p);
    benchmark::RegisterBenchmark(("ListExports/" + image.name).c_str(), ListExports, p);
    benchmark::RegisterBenchmark(("ListAllImportThunks/" + image.name).c_str(), ListAllImportThunks,
                                 p);
  }
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows from argv, so whatever is left besides the program
  // name ends the run before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
