// Writes the benchmark's inputs: the .def file of a DLL with 65,535 named exports (the
// build links it with MinGW), an image with 65,535 section headers whose imports hold a
// few thousand thunks, an image that imports one library of several thousand functions
// beside two small ones (both also as PE32+), one whose library imports 500,000, one with
// an export table of a million rows, and a 2 MiB file whose section table never ends.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/pe_builder.h"

namespace {

using orv::test::ImportLibrary;
using orv::test::ImportThunk;
using orv::test::PeBuilder;

constexpr uint32_t kMaxExports = 65535;  // ordinals are 16 bits
constexpr uint32_t kTargets = 16;        // functions in many_exports.c

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "make_images: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

bool WriteDef(const std::string& path, const std::string& dll_name) {
  std::ofstream out(path, std::ios::trunc);
  out << "LIBRARY " << dll_name << "\nEXPORTS\n";
  char line[64];
  for (uint32_t i = 0; i < kMaxExports; ++i) {
    std::snprintf(line, sizeof line, "ExportedFunction%05u = Target%u\n", i, i % kTargets);
    out << line;
  }
  out.close();
  if (!out) std::fprintf(stderr, "make_images: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// `count` libraries of `thunks` named imports each.
std::vector<ImportLibrary> ManyImports(int count, int thunks) {
  std::vector<ImportLibrary> libraries;
  char name[32];
  for (int l = 0; l < count; ++l) {
    std::snprintf(name, sizeof name, "library%02d.dll", l);
    ImportLibrary library{name, {}};
    for (int t = 0; t < thunks; ++t) {
      std::snprintf(name, sizeof name, "ImportedFunction%02d_%04d", l, t);
      library.thunks.push_back(ImportThunk::ByName(static_cast<uint16_t>(t), name));
    }
    libraries.push_back(library);
  }
  return libraries;
}

// Lays the imports out and writes the zero thunk that ends each thunk array, which the
// builder leaves to the bytes already there (here they are not zero).
void LayoutImports(PeBuilder& pe, size_t section, uint32_t at,
                   const std::vector<ImportLibrary>& libraries) {
  orv::test::ImportLayout layout = pe.LayoutImports(section, at, libraries);
  const uint32_t section_rva = pe.SectionRva(section, 0);
  const uint32_t thunk_size = pe.IsPe32Plus() ? 8 : 4;
  for (size_t l = 0; l < libraries.size(); ++l) {
    const uint32_t end = thunk_size * static_cast<uint32_t>(libraries[l].thunks.size());
    for (uint32_t rva : {layout.original_first_thunk_rva[l], layout.first_thunk_rva[l]}) {
      for (uint32_t half = 0; half < thunk_size; half += 4) {
        pe.PutU32(pe.SectionFileOffset(section, rva - section_rva + end + half), 0);
      }
    }
  }
}

// 65,534 sections that hold no byte of the imports, then the one that holds them all: a
// lookup that walked the table would pass every header for every thunk.
// As PE32+, the same shape: thunks of 8 bytes and a 64-bit image base.
std::vector<uint8_t> ManySections(bool pe32_plus) {
  constexpr uint32_t kSections = 65535;
  constexpr uint32_t kDataSize = 0x60000;  // holds all eight libraries
  PeBuilder pe = pe32_plus ? PeBuilder::Pe32Plus(0) : PeBuilder(0);
  if (!pe32_plus) pe.SetImageBase(0x00400000);
  char name[16];
  for (uint32_t i = 0; i + 1 < kSections; ++i) {
    std::snprintf(name, sizeof name, "s%05u", i);
    // Small raw ranges inside the section table itself, so that the first header's
    // raw start stays low and offsets past it are looked up.
    pe.AddSection(name, 0x1000, 0x1000 * (i + 1), 0x10, 0x200 + 0x10 * i);
  }
  // After the last header and the all-zero one that ends the table.
  const auto data =
      static_cast<uint32_t>((pe.SectionHeaderOffset(kSections) + 40 + 0x1FF) & ~0x1FFu);
  size_t idata = pe.AddSection(".idata", kDataSize, 0x10000000, kDataSize, data, 0xC0000040);
  pe.Resize(data + kDataSize);
  LayoutImports(pe, idata, 0, ManyImports(8, 500));
  return pe.Bytes();
}

// A plain image whose second library imports 8,000 functions: one click lists them all.
std::vector<uint8_t> BigLibrary(bool pe32_plus) {
  constexpr uint32_t kDataSize = 0x80000;
  PeBuilder pe = pe32_plus ? PeBuilder::Pe32Plus(0x400) : PeBuilder(0x400);
  if (!pe32_plus) pe.SetImageBase(0x00400000);
  size_t idata = pe.AddSection(".idata", kDataSize, 0x1000, kDataSize, 0x400, 0xC0000040);
  pe.Resize(0x400 + kDataSize);
  std::vector<ImportLibrary> libraries = ManyImports(3, 8000);
  libraries[0].thunks.resize(3);
  libraries[2].thunks.resize(5);
  LayoutImports(pe, idata, 0, libraries);
  return pe.Bytes();
}

// One library of 500,000 imported functions: a click on it lists half a million rows.
std::vector<uint8_t> HugeLibrary() {
  constexpr uint32_t kDataSize = 0x1400000;
  PeBuilder pe(0x400);
  pe.SetImageBase(0x00400000);
  size_t idata = pe.AddSection(".idata", kDataSize, 0x1000, kDataSize, 0x400, 0xC0000040);
  pe.Resize(0x400 + kDataSize);
  LayoutImports(pe, idata, 0, ManyImports(1, 500000));
  return pe.Bytes();
}

// The export table of the row bound's test: 1,000,001 entries of the address table, one
// past what a window holds, all 0 and unnamed, so that the list holds 1,000,000 rows.
std::vector<uint8_t> MillionExports() {
  constexpr uint32_t kFunctions = 1000001;
  PeBuilder pe;
  pe.AddSection(".edata", 0x400000, 0x1000, 0x400000, 0x400);
  const uint32_t directory = pe.SectionFileOffset(0, 0);
  pe.PutU32(directory + 16, 1);                       // Base
  pe.PutU32(directory + 20, kFunctions);              // NumberOfFunctions
  pe.PutU32(directory + 28, pe.SectionRva(0, 0x40));  // AddressOfFunctions
  pe.SetDirectory(0, pe.SectionRva(0, 0), 40);
  pe.Resize(pe.SectionFileOffset(0, 0x40) + 4 * kFunctions);
  return pe.Bytes();
}

// One section that maps the whole file, then pseudo-random headers: NumberOfSections counts
// 65,535, the most there can be. The imports lie among them.
std::vector<uint8_t> EndlessSections() {
  constexpr uint32_t kSize = 2 * 1024 * 1024;
  PeBuilder pe(0);
  pe.SetImageBase(0x10000000);
  pe.AddSection(".all", kSize, 0, kSize, 0);
  pe.SetNtU16(orv::test::kNtNumberOfSections, 0xFFFF);
  const auto filler = static_cast<uint32_t>(pe.SectionHeaderOffset(1));
  std::vector<uint8_t>& bytes = pe.Bytes();
  bytes.resize(kSize);
  uint32_t state = 0x9E3779B9;
  for (uint32_t at = filler; at < kSize; ++at) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[at] = static_cast<uint8_t>(state | 1);
  }
  LayoutImports(pe, 0, 0x180000, ManyImports(4, 250));
  for (auto at = static_cast<uint32_t>(pe.SectionHeaderOffset(0)); at + 40 <= kSize; at += 40) {
    bool zero = true;
    for (uint32_t i = 0; i < 40 && zero; ++i) zero = bytes[at + i] == 0;
    if (zero) {
      std::fprintf(stderr, "make_images: the endless table ends at %08X\n", at);
      return {};
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_images OUTPUT_FOLDER\n");
    return 1;
  }
  const std::string dir = argv[1];
  bool ok = WriteDef(dir + "/many_exports.def", "many_exports.dll");
  ok &= WriteFile(dir + "/many_sections.bin", ManySections(false));
  ok &= WriteFile(dir + "/many_sections64.bin", ManySections(true));
  ok &= WriteFile(dir + "/big_library.bin", BigLibrary(false));
  ok &= WriteFile(dir + "/big_library64.bin", BigLibrary(true));
  ok &= WriteFile(dir + "/huge_library.bin", HugeLibrary());
  ok &= WriteFile(dir + "/million_exports.bin", MillionExports());
  std::vector<uint8_t> endless = EndlessSections();
  ok &= !endless.empty() && WriteFile(dir + "/endless_sections.bin", endless);
  return ok ? 0 : 1;
}
