/*
 * Simulates a process with readable memory and builds a small target for it: one image both as a
 * file and as loaded, and two libraries it imports from. BuildTarget finishes the file, copies it
 * into its memory form and then alters single places there, which TargetFacts records. PlaceTarget
 * puts the images at their bases in a FakeProcess, and RunningTarget describes the same images as
 * modules of that process.
 */
#include "tests/support/running_images.h"

#include <algorithm>
#include <cstring>

#include "tests/support/pe_builder.h"

namespace orv::test {

bool FakeProcess::Read(uint64_t address, uint8_t* out, size_t size) {
  // Every call counts, failed ones too; once the count passes `end_after_`, the read fails.
  if (++reads_ > end_after_) return false;
  // One unreadable page anywhere in the range fails the whole read. The start is rounded down
  // because `unreadable_` is looked up by page start.
  for (uint64_t page = address - address % kPageSize; page < address + size; page += kPageSize) {
    if (unreadable_.count(page) != 0) return false;
  }
  for (const auto& [base, bytes] : regions_) {
    // The range must fit in one region: a read across two adjacent ones fails.
    if (address >= base && address + size <= base + bytes->size()) {
      std::memcpy(out, bytes->data() + (address - base), size);
      return true;
    }
  }
  return false;
}

FileError FakeProcess::Lost() {
  // A read that failed on an unreadable or unmapped address gives no error here; only passing the
  // limit does.
  if (reads_ <= end_after_) return {};
  return {FileError::Kind::kSystem, u"进程已结束"};
}

namespace {

constexpr uint32_t kSizeOfImage = 0x6000;

// Little-endian; a `width` of 4 drops the high half of `value`.
void PutPointer(std::vector<uint8_t>& bytes, size_t at, uint64_t value, uint32_t width) {
  for (uint32_t i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetPointer(const std::vector<uint8_t>& bytes, size_t at, uint32_t width) {
  uint64_t value = 0;
  for (uint32_t i = width; i-- > 0;) value = value << 8 | bytes[at + i];
  return value;
}

// A library laid out as it lies in memory (every raw pointer its RVA), with `spec`'s
// exports.
std::vector<uint8_t> Library(bool pe32_plus, const ExportSpec& spec) {
  PeBuilder pe = pe32_plus ? PeBuilder::Pe32Plus(0x3000) : PeBuilder(0x3000);
  pe.SetNtU32(kNtSectionAlignment, 0x1000);
  pe.SetNtU32(kNtFileAlignment, 0x1000);
  pe.SetNtU32(kNtSizeOfImage, 0x3000);
  const size_t text = pe.AddSection(".text", 0x2000, 0x1000, 0x2000, 0x1000);
  // This is RVA 0x2800, beyond the function RVAs that BuildTarget exports: one inside the export
  // directory's range would read as a forwarder.
  pe.LayoutExports(text, 0x1800, spec);
  return pe.Bytes();
}

}  // namespace

TargetImages BuildTarget(bool pe32_plus, bool rewrite_image_base) {
  TargetImages images;
  TargetFacts& facts = images.facts;
  facts.pointer = pe32_plus ? 8 : 4;
  facts.file_base = pe32_plus ? 0x0000000140000000 : 0x00400000;
  facts.base = pe32_plus ? 0x00007FF612340000 : 0x10000000;
  facts.alpha_base = pe32_plus ? 0x00007FF700000000 : 0x20000000;
  facts.beta_base = pe32_plus ? 0x00007FF700100000 : 0x20100000;
  facts.no_module = pe32_plus ? 0x00007FF800000000 : 0x70000000;

  PeBuilder pe = pe32_plus ? PeBuilder::Pe32Plus(0xE00) : PeBuilder(0xE00);
  pe.SetNtU32(kNtSectionAlignment, 0x1000);
  pe.SetNtU32(kNtFileAlignment, 0x200);
  pe.SetNtU32(kNtSizeOfHeaders, 0x400);
  pe.SetNtU32(kNtSizeOfImage, kSizeOfImage);
  const size_t text = pe.AddSection(".text", 0x100, 0x1000, 0x200, 0x400, 0x60000020);
  const size_t rdata = pe.AddSection(".rdata", 0x300, 0x2000, 0x400, 0x600, 0x40000040);
  const size_t data = pe.AddSection(".data", 0x80, 0x3000, 0x200, 0xA00, 0xC0000040);
  pe.AddSection(".bss", 0x1000, 0x4000, 0, 0, 0xC0000080);
  const size_t reloc = pe.AddSection(".reloc", 0x18, 0x5000, 0x200, 0xC00, 0x42000040);
  facts.image_base_field = pe.Lfanew() + (pe32_plus ? kNtImageBase64 : kNtImageBase);
  facts.unreadable_page = 0x4000;

  // Code that the loader does not touch, but for a pointer in it, and the byte that changes.
  for (uint32_t i = 0; i < 0x100; ++i) pe.PutU8(pe.SectionFileOffset(text, i), 0xCC);
  facts.moved_slot = pe.SectionRva(text, 0x10);
  facts.patched = pe.SectionRva(text, 0x21);
  // `patched` is the second byte here, 0x78, which the flip further down turns into 0x87 in
  // memory.
  const uint8_t marker[] = {0xB8, 0x78, 0x56, 0x34, 0x12, 0xC3};
  pe.PutBytes(pe.SectionFileOffset(text, 0x20), marker, sizeof marker);
  // The relocations list this slot as they do `moved_slot`, but memory gets no delta for it and
  // still holds file_base + 0x3040.
  facts.kept_slot = pe.SectionRva(data, 0x20);
  std::vector<uint8_t>& bytes = pe.Bytes();
  PutPointer(bytes, pe.SectionFileOffset(text, 0x10), facts.file_base + 0x3000, facts.pointer);
  PutPointer(bytes, pe.SectionFileOffset(data, 0x20), facts.file_base + 0x3040, facts.pointer);

  const ImportLayout imports =
      pe.LayoutImports(rdata, 0,
                       {{"alpha.dll", {ImportThunk::ByName(0, "A1"), ImportThunk::ByName(1, "A2")}},
                        {"beta.dll", {ImportThunk::ByOrdinal(5)}}});
  facts.a1_slot = imports.first_thunk_rva[0];
  facts.a2_slot = imports.first_thunk_rva[0] + facts.pointer;
  facts.beta_slot = imports.first_thunk_rva[1];

  // Two blocks of one entry each and an ABSOLUTE one for the alignment.
  const uint16_t type = pe32_plus ? 10 : 3;
  const uint32_t blocks = pe.SectionFileOffset(reloc, 0);
  pe.PutU32(blocks, 0x1000);
  pe.PutU32(blocks + 4, 12);
  // For PE32 this is 0x3010: type 3, offset 0x010. The word after it stays 0, which is the
  // ABSOLUTE entry that brings the block to 12 bytes.
  pe.PutU16(blocks + 8, static_cast<uint16_t>(type << 12 | 0x010));
  pe.PutU32(blocks + 12, 0x3000);
  pe.PutU32(blocks + 16, 12);
  pe.PutU16(blocks + 20, static_cast<uint16_t>(type << 12 | 0x020));
  pe.SetDirectory(5, 0x5000, 24);
  images.file = pe.Bytes();

  // Memory, as a loader lays it out: the headers, each section's raw data at its RVA.
  std::vector<uint8_t>& memory = images.memory;
  memory.assign(kSizeOfImage, 0);
  std::copy_n(images.file.begin(), 0x400, memory.begin());
  // The last three sizes are the virtual ones, so .rdata's final 0x100 raw bytes stay out. .bss
  // has no raw data and its page stays zero.
  for (const auto& [rva, offset, size] : {std::array<uint32_t, 3>{0x1000, 0x400, 0x200},
                                          {0x2000, 0x600, 0x300},
                                          {0x3000, 0xA00, 0x80},
                                          {0x5000, 0xC00, 0x18}})
    std::copy_n(images.file.begin() + offset, size, memory.begin() + rva);
  // For PE32 the delta is 0x0FC00000, so the pointer 0x00403000 becomes 0x10003000.
  const uint64_t delta = facts.base - facts.file_base;
  PutPointer(memory, facts.moved_slot, GetPointer(memory, facts.moved_slot, facts.pointer) + delta,
             facts.pointer);
  PutPointer(memory, facts.a1_slot, facts.alpha_base + 0x1010, facts.pointer);
  // A2 is exported at 0x1020, so this slot points into alpha.dll but not at the function, while
  // A1's matches its export. The beta slot points outside all three modules.
  PutPointer(memory, facts.a2_slot, facts.alpha_base + 0x1234, facts.pointer);
  PutPointer(memory, facts.beta_slot, facts.no_module, facts.pointer);
  memory[facts.patched] ^= 0xFF;
  // Without this the header in memory still gives `file_base`, though the image lies at `base`.
  if (rewrite_image_base) PutPointer(memory, facts.image_base_field, facts.base, facts.pointer);

  images.alpha = Library(pe32_plus, {"alpha.dll", 0, 1, {0x1010, 0x1020}, {{"A1", 0}, {"A2", 1}}});
  // Ordinal base 5 gives the one nameless function the ordinal that the target imports.
  images.beta = Library(pe32_plus, {"beta.dll", 0, 5, {0x1100}, {}});
  return images;
}

void PlaceTarget(const TargetImages& images, FakeProcess& process) {
  process.Place(images.facts.base, images.memory);
  process.Place(images.facts.alpha_base, images.alpha);
  process.Place(images.facts.beta_base, images.beta);
  process.MakeUnreadable(images.facts.base + images.facts.unreadable_page);
}

std::unique_ptr<RunningModule> RunningTarget(const TargetImages& images, FakeProcess& process,
                                             bool file_gone) {
  const TargetFacts& facts = images.facts;
  const std::vector<LoadedModule> modules = {
      {kTargetPath, facts.base, static_cast<uint32_t>(images.memory.size())},
      {u"C:\\w\\alpha.dll", facts.alpha_base, static_cast<uint32_t>(images.alpha.size())},
      {u"C:\\w\\beta.dll", facts.beta_base, static_cast<uint32_t>(images.beta.size())},
  };
  // The opener keeps this pointer, so `images` must outlive the module.
  const std::vector<uint8_t>* file = &images.file;
  return std::make_unique<RunningModule>(
      7, modules[0], process, [modules] { return modules; },
      [file, file_gone](const std::u16string& path,
                        FileError& error) -> std::unique_ptr<FileReader> {
        // The libraries' files never open; `file_gone` makes the target's fail the same way.
        if (file_gone || path != kTargetPath) {
          error = {FileError::Kind::kSystem, u"No such file or directory"};
          return nullptr;
        }
        return std::make_unique<MemoryReader>(*file);
      });
}

}  // namespace orv::test
