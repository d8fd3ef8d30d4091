// Writes the fuzzer's seed images into a folder: small, so that mutations stay cheap, and
// each one leading the dump down a different road (whole tables, delay-load tables in both
// address modes, forwarders, a cut file, section tables of every shape the headers can
// give, counts far beyond the file).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "image/pe_format.h"
#include "tests/support/hostile_images.h"
#include "tests/support/loader_images.h"
#include "tests/support/overlapping_sections.h"
#include "tests/support/pe_builder.h"
#include "tests/support/resource_builder.h"
#include "tests/support/signed_data_builder.h"

namespace {

using orv::test::ExportSpec;
using orv::test::ImportLibrary;
using orv::test::ImportThunk;
using orv::test::PeBuilder;

constexpr uint32_t kImageBase = 0x10000000;

bool WriteFile(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "make_seeds: cannot write %s/%s\n", dir.c_str(), name.c_str());
  return static_cast<bool>(out);
}

// A DLL with both tables in .rdata: named and ordinal imports, an export gap, a
// duplicate name and a name with a byte above 0x7F. As PE32+, with 8-byte thunks of which
// one has bits 31-62 set, and an image base above 4 GiB.
PeBuilder WholeDll(bool pe32_plus = false) {
  PeBuilder pe = pe32_plus ? PeBuilder::Pe32Plus(0x400) : PeBuilder(0x400);
  if (pe32_plus) {
    pe.SetImageBase64(0x00007FF610000000);
  } else {
    pe.SetImageBase(kImageBase);
  }
  pe.SetTimeDateStamp(0x5F3E2A10);
  pe.SetNtU16(orv::test::kNtCharacteristics, 0x2102);
  pe.AddSection(".text", 0x100, 0x1000, 0x200, 0x400, 0x60000020);
  size_t rdata = pe.AddSection(".rdata", 0x500, 0x2000, 0x400, 0x600, 0x40000040);
  pe.LayoutImports(
      rdata, 0,
      {
          ImportLibrary{"KERNEL32.dll",
                        {ImportThunk::ByName(0x1A3, "GetProcAddress"), ImportThunk::ByOrdinal(17),
                         ImportThunk::ByName(0x3C1, "LoadLibraryA", pe32_plus ? 0x100000000 : 0)}},
          ImportLibrary{"USER32.dll", {ImportThunk::ByName(0x215, "MessageBoxW")}},
      });
  ExportSpec exports;
  exports.dll_name = "seed.dll";
  exports.base = 1;
  exports.functions = {0x1010, 0, 0x1030, 0x2220};
  exports.names = {{"Alpha", 0}, {"Gamma", 2}, {"Caf\xE9", 3}, {"Again", 0}};
  pe.LayoutExports(rdata, 0x200, exports);
  pe.Resize(0xA00);
  return pe;
}

// How ShapedDll lays out its headers and sections.
struct DllShape {
  bool pe32_plus = false;
  uint16_t optional_header_size = 0;  // 0: the format's own
  uint32_t file_alignment = 0;
  uint32_t text_raw = 0x400;
  uint32_t rdata_raw = 0x600;
};

// A plain DLL, imports and exports in .rdata, whose headers and section table take the
// shapes that other toolchains give them.
PeBuilder ShapedDll(const DllShape& shape) {
  PeBuilder pe = shape.pe32_plus ? PeBuilder::Pe32Plus(0x400) : PeBuilder(0x400);
  if (shape.pe32_plus) {
    pe.SetImageBase64(0x0000000180000000);
  } else {
    pe.SetImageBase(kImageBase);
  }
  if (shape.optional_header_size != 0) {
    // Fewer directories than the format has: the table follows the shorter header.
    pe.SetNtU16(orv::test::kNtSizeOfOptionalHeader, shape.optional_header_size);
    pe.SetNumberOfRvaAndSizes((shape.optional_header_size - (shape.pe32_plus ? 112u : 96u)) / 8);
  }
  pe.SetNtU32(orv::test::kNtFileAlignment, shape.file_alignment);
  pe.SetNtU16(orv::test::kNtCharacteristics, 0x2102);
  pe.AddSection(".text", 0x100, 0x1000, 0x200, shape.text_raw, 0x60000020);
  size_t rdata = pe.AddSection(".rdata", 0x500, 0x2000, 0x400, shape.rdata_raw, 0x40000040);
  pe.LayoutImports(
      rdata, 0,
      {ImportLibrary{"KERNEL32.dll",
                     {ImportThunk::ByName(0x1A3, "GetProcAddress"), ImportThunk::ByOrdinal(17)}},
       ImportLibrary{"USER32.dll", {ImportThunk::ByName(0x215, "MessageBoxW")}}});
  ExportSpec exports;
  exports.dll_name = "shaped.dll";
  exports.functions = {0x1010, 0x1030};
  exports.names = {{"Alpha", 0}, {"Beta", 1}};
  pe.LayoutExports(rdata, 0x200, exports);
  pe.Resize(0xA00);
  return pe;
}

// A DLL whose exports forward and which loads two libraries on first use, in either
// address mode of the delay-load table (VAs are what the oldest linkers wrote), beside an
// ordinary import whose descriptor has no OriginalFirstThunk.
PeBuilder DelayLoadingDll(bool pe32_plus, orv::test::DelayAddressing addressing) {
  PeBuilder pe = pe32_plus ? PeBuilder::Pe32Plus(0x400) : PeBuilder(0x400);
  if (pe32_plus) {
    pe.SetImageBase64(0x0000000180000000);
  } else {
    pe.SetImageBase(kImageBase);
  }
  pe.SetNtU16(orv::test::kNtCharacteristics, 0x2102);
  pe.SetNtU32(orv::test::kNtSizeOfImage, 0x4000);
  pe.AddSection(".text", 0x100, 0x1000, 0x200, 0x400, 0x60000020);
  size_t rdata = pe.AddSection(".rdata", 0x600, 0x2000, 0x600, 0x600, 0x40000040);
  ImportLibrary old_linker{"KERNEL32.dll", {ImportThunk::ByName(0x1A3, "GetProcAddress")}};
  old_linker.original_first_thunk = false;
  pe.LayoutImports(rdata, 0, {old_linker});
  ExportSpec exports;
  exports.dll_name = "delayed.dll";
  exports.functions = {0x1010, 0, 0};
  exports.names = {{"Own", 0}, {"AcquireSRWLockExclusive", 1}};
  exports.forwarders = {{1, "NTDLL.RtlAcquireSRWLockExclusive"}, {2, "NTDLL.#12"}};
  pe.LayoutExports(rdata, 0x100, exports);
  pe.LayoutDelayImports(
      rdata, 0x300,
      {ImportLibrary{
           "VERSION.dll",
           {ImportThunk::ByName(3, "GetFileVersionInfoSizeW"), ImportThunk::ByOrdinal(16)},
           0x5F3E2A10},
       ImportLibrary{"SHELL32.dll", {ImportThunk::ByName(0x101, "ShellExecuteW")}}},
      addressing);
  pe.Resize(0xC00);
  return pe;
}

// An executable whose e_lfanew overlaps its DOS header's tail, with the three sections
// of a typical image, one library without OriginalFirstThunk and a name of 300 bytes.
PeBuilder OddExe() {
  PeBuilder pe(0x200);
  pe.SetLfanew(0x40);
  pe.WriteNtDefaults();
  pe.SetImageBase(0x00400000);
  pe.AddSection(".text", 0x1A2C, 0x1000, 0x200, 0x200);
  size_t rdata = pe.AddSection(".rdata", 0x800, 0x3000, 0x400, 0x400);
  pe.AddSection("12345678", 0x1300, 0x4000, 0x100, 0x800);
  orv::test::ImportLayout layout = pe.LayoutImports(
      rdata, 0,
      {
          ImportLibrary{
              "msvcrt.dll",
              {ImportThunk::ByName(1, std::string(300, 'x')), ImportThunk::ByOrdinal(0x7FFFFFFF)}},
          ImportLibrary{"nothunks.dll", {ImportThunk::ByName(2, "puts")}},
      });
  // The second descriptor's OriginalFirstThunk of 0 lists whatever lies at offset 0.
  pe.PutU32(pe.SectionFileOffset(rdata, layout.descriptors_rva - 0x3000 + 20), 0);
  pe.Resize(0x900);
  return pe;
}

// Headers, one section mapping the whole file, then bytes that are no headers, although
// NumberOfSections counts 65,535 of them up to and past the end of the file; the import
// descriptor sits among them.
std::vector<uint8_t> EndlessSectionTable() {
  PeBuilder pe(0x100);
  pe.SetImageBase(kImageBase);
  pe.AddSection(".all", 0x1000, 0, 0x1000, 0);
  pe.SetNtU16(orv::test::kNtNumberOfSections, 0xFFFF);
  const auto first_filler = static_cast<uint32_t>(pe.SectionHeaderOffset(1));
  std::vector<uint8_t>& bytes = pe.Bytes();
  bytes.resize(0x800);
  for (uint32_t at = first_filler; at < bytes.size(); ++at) {
    bytes[at] = static_cast<uint8_t>((at * 37) | 1);
  }
  const uint32_t descriptor = 0x400;
  pe.PutU32(descriptor, 0x600);       // OriginalFirstThunk: filler bytes up to the end
  pe.PutU32(descriptor + 12, 0x700);  // Name
  pe.PutString(0x700, "endless.dll");
  pe.SetDirectory(1, descriptor, 40);
  return bytes;
}

// An import table whose one descriptor fills the last 20 bytes of .idata's raw data, the
// rest of .idata being a virtual tail; the file goes on with .data's bytes, which are no
// descriptors and never zero, as a packer leaves them. The loader sees one library.
std::vector<uint8_t> ImportsAtRawEnd() {
  PeBuilder pe(0xA00);
  pe.SetImageBase(kImageBase);
  pe.SetNtU16(orv::test::kNtCharacteristics, 0x2102);
  pe.AddSection(".text", 0x200, 0x1000, 0x200, 0x400, 0x60000020);
  pe.AddSection(".idata", 0x1000, 0x2000, 0x200, 0x600, 0xC0000040);
  pe.AddSection(".data", 0x200, 0x3000, 0x200, 0x800, 0xC0000040);
  for (uint32_t at = 0x800; at < 0xA00; at += 16) pe.PutBytes(at, "MZKERNEL32.DLL\x01\x02", 16);
  pe.PutString(0x600, "KERNEL32.dll");
  pe.PutU16(0x610, 0x1A3);
  pe.PutString(0x612, "GetProcAddress");
  for (const uint32_t thunks : {0x630u, 0x640u}) pe.PutU32(thunks, 0x2010);
  const uint32_t descriptor = 0x800 - 20;
  pe.PutU32(descriptor, 0x2030);
  pe.PutU32(descriptor + 12, 0x2000);
  pe.PutU32(descriptor + 16, 0x2040);
  pe.SetDirectory(1, 0x2000 + descriptor - 0x600, 40);
  return pe.Bytes();
}

// An installer's layout: .ndata has no raw data, only a VirtualSize, and holds the
// relocation directory; the installer's data follows the last raw data as an overlay,
// longer than the relocations' RVA. The directory counts for nothing in the overlay's
// start, which is where .text's raw data ends.
std::vector<uint8_t> RelocationsInVirtualTail() {
  PeBuilder pe(0x600);
  pe.SetImageBase(0x00400000);
  pe.AddSection(".text", 0x200, 0x1000, 0x200, 0x400, 0x60000020);
  pe.AddSection(".ndata", 0x10000, 0x2000, 0, 0, 0xC0000080);
  pe.SetDirectory(5, 0x2100, 0x10);
  pe.Resize(0x3000);
  for (uint32_t at = 0x600; at < 0x3000; at += 16)
    pe.PutBytes(at, "NullsoftInst\xEF\xBE\xAD\xDE", 16);
  return pe.Bytes();
}

}  // namespace

// A DLL with a resource tree of three types, a named one among them; `damage` says how
// its tree is broken.
enum class ResourceDamage {
  kNone,
  kSelfLoop,
  kEntriesPastTree,
  kNamePastTree,
  kVersionValuePastBlock,
  kVersionChildOfLengthZero,
  kManifestOddUtf16,
  kStringPastData,
  kGroupPastData,
};

// A VS_VERSION_INFO block with a child "StringFileInfo"; the child's wLength and the root's
// wValueLength as given.
std::vector<uint8_t> VersionInformation(uint16_t child_length, uint16_t value_length) {
  std::vector<uint8_t> bytes;
  auto u16 = [&](uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto key = [&](const char* text) {
    for (const char* c = text; *c != 0; ++c) u16(static_cast<uint8_t>(*c));
    u16(0);
    while (bytes.size() % 4 != 0) bytes.push_back(0);
  };
  u16(0);  // the root's wLength, below
  u16(value_length);
  u16(0);
  key("VS_VERSION_INFO");
  u16(child_length);
  u16(0);
  u16(1);
  key("StringFileInfo");
  bytes[0] = static_cast<uint8_t>(bytes.size());
  return bytes;
}

// An icon group that counts `count` entries and holds one, a 16 by 16 image of id 2.
std::vector<uint8_t> IconGroup(uint8_t count) {
  return {0, 0, 1, 0, count, 0, 16, 16, 0, 0, 1, 0, 4, 0, 8, 0, 0, 0, 2, 0};
}

// The hostile trees in small: entries that all share one name, one block of strings, one
// icon group or one manifest; each type's entries at the name level.
PeBuilder SharedTree(uint32_t type, uint32_t types, uint32_t names, uint32_t name_length,
                     std::vector<uint8_t> data) {
  orv::test::SharedTreeSpec spec;
  spec.type = type;
  spec.types = types;
  spec.names = names;
  spec.shared_name_length = name_length;
  spec.data = std::move(data);
  return orv::test::SharedResourceImage(spec);
}

// A group of three images, each claiming 0x80000000 bytes that the file does not hold:
// their offsets in an .ico would wrap at 4 GiB.
PeBuilder IconOffsetsWrap() {
  PeBuilder pe;
  pe.AddSection(".rsrc", 0x400, 0x1000, 0x400, 0x200);
  pe.Resize(0x600);
  const std::vector<uint8_t> group = {0,  0,  1, 0, 3, 0,                              //
                                      32, 32, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0x80, 1, 0,  //
                                      32, 32, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0x80, 2, 0,  //
                                      32, 32, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0x80, 3, 0};
  const orv::test::ResourceLayout layout = orv::test::LayoutResources(
      pe, 0, 0,
      {{3, 1, 0x0409, {40}}, {3, 2, 0x0409, {40}}, {3, 3, 0x0409, {40}}, {14, 1, 0x0409, group}});
  for (size_t i = 0; i < 3; ++i) pe.PutU32(layout.data_entries[i] + 4, 0x80000000u);
  return pe;
}

PeBuilder ResourceDll(ResourceDamage damage) {
  PeBuilder pe;
  pe.AddSection(".rsrc", 0x400, 0x1000, 0x400, 0x200);
  pe.Resize(0x600);
  const uint16_t child_length = damage == ResourceDamage::kVersionChildOfLengthZero ? 0 : 36;
  const uint16_t value_length = damage == ResourceDamage::kVersionValuePastBlock ? 0xFFFF : 0;
  const orv::test::ResourceLayout layout = orv::test::LayoutResources(
      pe, 0, 0,
      {{16, 1, 0x0804, VersionInformation(child_length, value_length)},
       {14, 1, 0, IconGroup(damage == ResourceDamage::kGroupPastData ? 0xFF : 1)},
       {3, 2, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
       {6,
        1,
        0x0409,
        {static_cast<uint8_t>(damage == ResourceDamage::kStringPastData ? 0xFF : 2), 0, 'a', 0, 'b',
         0}},
       {u"WINE_REGISTRY", u"NAME", 0, {1, 2, 3}},
       {24, 1, 0x0409,
        damage == ResourceDamage::kManifestOddUtf16 ? std::vector<uint8_t>{0xFF, 0xFE, '<', 0, '?'}
                                                    : std::vector<uint8_t>{'<', '?', 'x'}}});
  const uint32_t first_entry = layout.directories[0] + 16;
  switch (damage) {
    case ResourceDamage::kNone:
    case ResourceDamage::kVersionValuePastBlock:
    case ResourceDamage::kVersionChildOfLengthZero:
    case ResourceDamage::kManifestOddUtf16:
    case ResourceDamage::kStringPastData:
    case ResourceDamage::kGroupPastData:
      break;
    case ResourceDamage::kSelfLoop:
      pe.PutU32(first_entry + 4, 0x80000000u);
      break;
    case ResourceDamage::kEntriesPastTree:
      pe.PutU16(layout.directories[1] + 14, 0xFFFF);
      break;
    case ResourceDamage::kNamePastTree:
      pe.PutU16(layout.root_offset + (pe.Bytes()[first_entry] | pe.Bytes()[first_entry + 1] << 8),
                0xFFFF);
      break;
  }
  return pe;
}

// A COFF symbol table after the sections, as the GNU linker leaves one, and the string
// table after it: a source file, a section (.rdata renamed "/4", a long name) with its
// definition, a function with its definition, a weak external and a long symbol name.
// Endless: NumberOfSymbols and the last symbol's auxiliary records run far past the file.
PeBuilder SymbolTableDll(bool endless) {
  PeBuilder pe = WholeDll();
  pe.PutBytes(static_cast<size_t>(pe.SectionHeaderOffset(1)), "/4\0\0\0\0\0\0", 8);
  const std::string strings =
      std::string(4, '\0') + ".rdata_long_name" + '\0' + "seed.c" + '\0' + "_a_long_symbol" + '\0';
  const auto table = static_cast<uint32_t>(pe.Bytes().size());
  uint32_t at = table;
  const auto record = [&](const char* name, uint32_t value, int16_t section, uint16_t type,
                          uint8_t storage_class, uint8_t aux_count) {
    pe.PutBytes(at, name, 8);
    pe.PutU32(at + 8, value);
    pe.PutU16(at + 12, static_cast<uint16_t>(section));
    pe.PutU16(at + 14, type);
    pe.PutU8(at + 16, storage_class);
    pe.PutU8(at + 17, aux_count);
    at += 18;
  };
  // An auxiliary record's first two double words; the rest is zero.
  const auto aux = [&](uint32_t first, uint32_t second) {
    pe.PutU32(at, first);
    pe.PutU32(at + 4, second);
    pe.PutBytes(at + 8, "\0\0\0\0\0\0\0\0\0\0", 10);
    at += 18;
  };
  record(".file\0\0\0", 0, -2, 0, 103, 1);
  aux(0, static_cast<uint32_t>(strings.find("seed.c")));
  record(".rdata\0\0", 0, 2, 0, 3, 1);
  aux(0x200, 3);
  record("_Alpha\0\0", 0x10, 1, 0x20, 2, 1);
  aux(0, 0x10);
  record("_weak\0\0\0", 0, 0, 0, 105, 1);
  aux(2, 3);
  record("\0\0\0\0\0\0\0\0", 0x20, 1, 0, 2, endless ? 0xFF : 0);
  pe.PutU32(at - 14, static_cast<uint32_t>(strings.find("_a_long")));
  pe.SetNtU32(12, table);
  pe.SetNtU32(16, endless ? 0xFFFFFFFF : (at - table) / 18);
  pe.PutBytes(at, strings.data(), strings.size());
  pe.PutU32(at, static_cast<uint32_t>(strings.size()));
  return pe;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds OUTPUT_FOLDER\n");
    return 1;
  }
  const std::string dir = argv[1];
  bool ok = true;

  PeBuilder dll = WholeDll();
  ok &= WriteFile(dir, "whole_dll.bin", dll.Bytes());

  ok &= WriteFile(dir, "pe32plus_dll.bin", WholeDll(true).Bytes());

  ok &= WriteFile(dir, "resources_dll.bin", ResourceDll(ResourceDamage::kNone).Bytes());
  ok &= WriteFile(dir, "resource_self_loop.bin", ResourceDll(ResourceDamage::kSelfLoop).Bytes());
  ok &= WriteFile(dir, "resource_entries_past_tree.bin",
                  ResourceDll(ResourceDamage::kEntriesPastTree).Bytes());
  ok &= WriteFile(dir, "resource_name_past_tree.bin",
                  ResourceDll(ResourceDamage::kNamePastTree).Bytes());
  ok &= WriteFile(dir, "version_value_past_block.bin",
                  ResourceDll(ResourceDamage::kVersionValuePastBlock).Bytes());
  ok &= WriteFile(dir, "version_child_of_length_zero.bin",
                  ResourceDll(ResourceDamage::kVersionChildOfLengthZero).Bytes());
  ok &= WriteFile(dir, "manifest_odd_utf16.bin",
                  ResourceDll(ResourceDamage::kManifestOddUtf16).Bytes());
  ok &=
      WriteFile(dir, "string_past_data.bin", ResourceDll(ResourceDamage::kStringPastData).Bytes());
  ok &= WriteFile(dir, "icon_group_past_data.bin",
                  ResourceDll(ResourceDamage::kGroupPastData).Bytes());
  ok &=
      WriteFile(dir, "shared_resource_name.bin", SharedTree(10, 1, 64, 512, {1, 2, 3, 4}).Bytes());
  ok &= WriteFile(dir, "shared_string_block.bin",
                  SharedTree(6, 2, 128, 0, {0, 0, 3, 0, 'a', 0, 'b', 0, 'c', 0}).Bytes());
  ok &= WriteFile(dir, "shared_icon_group.bin", SharedTree(14, 2, 128, 0, IconGroup(1)).Bytes());
  {
    const std::string manifest = "<assembly>\n<requestedExecutionLevel level='asInvoker'/>\n";
    ok &= WriteFile(dir, "shared_manifest.bin",
                    SharedTree(24, 1, 128, 0, {manifest.begin(), manifest.end()}).Bytes());
  }
  ok &= WriteFile(dir, "icon_offsets_wrap.bin", IconOffsetsWrap().Bytes());

  // Optional headers of six directories, as some EFI image writers make them: the section
  // table follows at e_lfanew + 24 + 0x90 (0xA0 in PE32+).
  DllShape short_header;
  short_header.optional_header_size = 0x90;
  ok &= WriteFile(dir, "short_optional_header.bin", ShapedDll(short_header).Bytes());
  short_header.pe32_plus = true;
  short_header.optional_header_size = 0xA0;
  ok &= WriteFile(dir, "pe32plus_short_optional_header.bin", ShapedDll(short_header).Bytes());

  // Bytes after the last header counted, as a debug directory or code often follows it:
  // they are no sections.
  PeBuilder followed = ShapedDll({});
  for (uint32_t i = 0; i < 80; ++i) {
    followed.PutU8(static_cast<size_t>(followed.SectionHeaderOffset(2)) + i,
                   static_cast<uint8_t>(0x41 + i % 26));
  }
  ok &= WriteFile(dir, "bytes_after_sections.bin", followed.Bytes());

  // NumberOfSections 0 over a table that is there: no sections, only the headers translate.
  PeBuilder none = ShapedDll({});
  none.SetNtU16(orv::test::kNtNumberOfSections, 0);
  ok &= WriteFile(dir, "no_sections_counted.bin", none.Bytes());

  // A raw pointer that the loader rounds down to 0x200: .rdata's 0x601 reads at 0x600.
  DllShape rounded;
  rounded.file_alignment = 0x200;
  PeBuilder unaligned = ShapedDll(rounded);
  unaligned.PutU32(static_cast<size_t>(unaligned.SectionHeaderOffset(1)) + 20, 0x601);
  ok &= WriteFile(dir, "raw_pointer_rounded.bin", unaligned.Bytes());

  // Sections whose raw data is not in table order: .rdata lies before .text in the file.
  DllShape reordered;
  reordered.file_alignment = 0x200;
  reordered.text_raw = 0x800;
  reordered.rdata_raw = 0x400;
  ok &= WriteFile(dir, "sections_out_of_file_order.bin", ShapedDll(reordered).Bytes());

  // A PE32 layout that claims to be PE32+: every table is looked for 16 bytes off.
  PeBuilder claims = WholeDll();
  claims.SetMagic(0x020B);
  ok &= WriteFile(dir, "pe32plus_magic_only.bin", claims.Bytes());

  ok &= WriteFile(dir, "odd_exe.bin", OddExe().Bytes());

  // Cut inside the export tables, after the imports.
  std::vector<uint8_t> truncated(dll.Bytes().begin(), dll.Bytes().begin() + 0x830);
  ok &= WriteFile(dir, "truncated_dll.bin", truncated);

  ok &= WriteFile(dir, "endless_sections.bin", EndlessSectionTable());

  // Counts that no file can hold, and a Base whose ordinals wrap.
  PeBuilder huge = WholeDll();
  const uint32_t directory = 0x600 + 0x200;
  huge.PutU32(directory + 16, 0xFFFFFFFE);
  huge.PutU32(directory + 20, 0xFFFFFFFF);
  huge.PutU32(directory + 24, 0x7FFFFFFF);
  ok &= WriteFile(dir, "huge_counts_dll.bin", huge.Bytes());

  // e_lfanew near 4 GiB: the headers and the section table lie past the end, past 4 GiB.
  PeBuilder wrap(0x200);
  wrap.SetLfanew(0xFFFFFFF0);
  ok &= WriteFile(dir, "lfanew_wraps.bin", wrap.Bytes());

  using orv::test::DelayAddressing;
  ok &= WriteFile(dir, "delay_rva_dll.bin", DelayLoadingDll(false, DelayAddressing::kRva).Bytes());
  ok &= WriteFile(dir, "delay_va_dll.bin", DelayLoadingDll(false, DelayAddressing::kVa).Bytes());
  ok &= WriteFile(dir, "pe32plus_delay_dll.bin",
                  DelayLoadingDll(true, DelayAddressing::kRva).Bytes());

  // Fewer directory entries than the format has, and a count far beyond them: the tables
  // past the count are still where they were.
  PeBuilder few = DelayLoadingDll(false, DelayAddressing::kRva);
  few.SetNumberOfRvaAndSizes(5);
  ok &= WriteFile(dir, "five_directories.bin", few.Bytes());
  PeBuilder all = DelayLoadingDll(true, DelayAddressing::kRva);
  all.SetNumberOfRvaAndSizes(0xFFFFFFFF);
  for (int i = 2; i < 16; ++i) {
    if (i != orv::kDirectoryDelayImport) all.SetDirectory(i, 0x1000 + 0x10 * i, 0x10);
  }
  ok &= WriteFile(dir, "all_directories.bin", all.Bytes());

  // The fingerprints' odd shapes: e_lfanew not a multiple of 4 (the CheckSum field
  // straddles two double words), raw data running past the end of the file, and an
  // overlay of an odd length that the security directory claims.
  PeBuilder odd(0x600);
  odd.SetLfanew(0x82);
  odd.WriteNtDefaults();
  odd.SetNtU32(orv::test::kNtCheckSum, 0x1234);
  odd.AddSection(".text", 0x200, 0x1000, 0x200, 0x400, 0xE0000020);
  odd.AddSection(".big", 0x200000, 0x2000, 0x10000, 0x5FF, 0xC0000040);
  odd.Resize(0x6F3);
  odd.SetDirectory(orv::kDirectorySecurity, 0x600, 0xF3);
  ok &= WriteFile(dir, "odd_lfanew_overlay.bin", odd.Bytes());

  // Rich headers gone wrong: no DanS before Rich, and a Rich whose key is e_lfanew's
  // signature, with entries up to it; and one that decodes, after a longer stub.
  for (const uint32_t rich : {0xA0u, 0xF8u, 0xFCu}) {
    PeBuilder stub(0x400);
    const std::vector<uint8_t> zeros(0x80, 0);
    stub.PutBytes(0x80, zeros.data(), zeros.size());
    stub.SetLfanew(0x100);
    stub.WriteNtDefaults();
    const uint32_t key = rich == 0xFC ? 0x00004550 : 0x1234ABCD;
    for (uint32_t at = 0x80; at < rich; at += 4) stub.PutU32(at, 0x00010003 ^ key);
    if (rich != 0xA0) stub.PutU32(0x80, 0x536E6144 ^ key);
    stub.PutU32(rich, 0x68636952);
    if (rich != 0xFC) stub.PutU32(rich + 4, key);
    const char* name = rich == 0xA0   ? "rich_without_dans.bin"
                       : rich == 0xF8 ? "rich_header.bin"
                                      : "rich_into_lfanew.bin";
    ok &= WriteFile(dir, name, stub.Bytes());
  }

  // A certificate table over the headers and past the end of the file, which the
  // Authenticode forms leave out as far as it lies in the file.
  PeBuilder over = WholeDll();
  over.SetDirectory(orv::kDirectorySecurity, 0x40, 0xFFFFFFF0);
  ok &= WriteFile(dir, "certificate_table_over_headers.bin", over.Bytes());

  // Signatures: one over the image with a counter-signature and a nested one, the same
  // with its signed data's length past its end, and nesting past the walk's bound.
  orv::test::SignedDataSpec nested_spec;
  nested_spec.digest_oid = "1.3.14.3.2.26";
  nested_spec.digest.assign(20, 0x5A);
  orv::test::SignedDataSpec outer_spec;
  outer_spec.counter_signing_time = "20260101000000Z";
  outer_spec.nested = {orv::test::BuildSignedData(nested_spec)};
  PeBuilder signed_dll = WholeDll();
  outer_spec.digest = orv::test::Sha256ToSign(signed_dll);
  const std::vector<uint8_t> signature = orv::test::BuildSignedData(outer_spec);
  PeBuilder broken = signed_dll;
  orv::test::AppendCertificate(signed_dll, signature);
  ok &= WriteFile(dir, "signed_dll.bin", signed_dll.Bytes());
  // The outer SEQUENCE's length (30 82 HH LL) now runs past the data.
  std::vector<uint8_t> broken_signature = signature;
  broken_signature[2] ^= 0x40;
  orv::test::AppendCertificate(broken, broken_signature);
  ok &= WriteFile(dir, "signed_data_broken.bin", broken.Bytes());
  std::vector<uint8_t> chain = orv::test::BuildSignedData({});
  for (int i = 0; i < 10; ++i) {
    orv::test::SignedDataSpec spec;
    spec.nested = {chain};
    chain = orv::test::BuildSignedData(spec);
  }
  PeBuilder deep = WholeDll();
  orv::test::AppendCertificate(deep, chain);
  ok &= WriteFile(dir, "signatures_nested_deep.bin", deep.Bytes());

  // The hostile forms, small: POGO entries that share one list, a debug directory of
  // Size 0xFFFFFFFF with a REPRO entry among zeros, signed data past the decoded bound
  // and signed data in a longer entry, and counter-signature values tried one by one.
  ok &= WriteFile(dir, "pogo_shared_records.bin", orv::test::SharedPogoImage(64, 200).Bytes());
  ok &= WriteFile(dir, "debug_directory_endless.bin",
                  orv::test::EndlessDebugImage(0x10000, 40).Bytes());
  const std::vector<uint8_t> past_bound = {0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xF0, 0x06, 0x00};
  ok &= WriteFile(dir, "signed_data_past_bound.bin",
                  orv::test::LongCertificateImage(past_bound).Bytes());
  orv::test::SignedDataSpec values_spec;
  values_spec.signing_time = "20251231235959Z";
  values_spec.counter_signing_time = "20260101000000Z";
  values_spec.empty_counter_values = 200;
  std::vector<uint8_t> values = orv::test::BuildSignedData(values_spec);
  ok &= WriteFile(dir, "counter_signature_values.bin",
                  orv::test::LongCertificateImage(values).Bytes());
  values.resize(values.size() + 0x200);
  ok &= WriteFile(dir, "signed_data_in_long_entry.bin",
                  orv::test::LongCertificateImage(values).Bytes());

  // The loader's directories in the forms that no linker at hand writes.
  ok &= WriteFile(dir, "loader_dll.bin", orv::test::LoaderImage(false).Bytes());
  ok &= WriteFile(dir, "pe32plus_loader_dll.bin", orv::test::LoaderImage(true).Bytes());
  // The same with every count and size far past the file: callbacks that never end, a
  // load configuration Size of 0xFFFFFFFF, SafeSEH and CFG counts, a relocation block, a
  // forwarder count, a stream count and a certificate that no file holds.
  for (bool plus : {false, true}) {
    namespace t = orv::test;
    PeBuilder endless = t::LoaderImage(plus);
    const uint32_t pointer = plus ? 8 : 4;
    for (uint32_t at = t::kLoaderRdataOffset + t::kTlsCallbacksOffset;
         at < t::kLoaderRdataOffset + t::kRelocationsOffset; ++at) {
      endless.PutU8(at, 0x11);
    }
    const t::LoadConfigPlaces& places = t::LoadConfigPlacesOf(plus);
    endless.PutU32(t::kLoadConfigOffset, 0xFFFFFFFF);
    endless.PutU32(t::kLoadConfigOffset + places.se_handler_table + pointer, 0xFFFFFFFF);
    endless.PutU32(t::kLoadConfigOffset + places.guard_cf_function_table + pointer, 0xFFFFFFFF);
    endless.PutU32(t::kLoaderRdataOffset + t::kRelocationsOffset + 4, 0x7FFFFFF8);
    endless.SetDirectory(5, t::kLoaderRdataRva + t::kRelocationsOffset, 0xFFFFFFFF);
    endless.PutU16(t::kBoundImportsOffset + 6, 0xFFFF);
    endless.PutU16(t::kMetadataOffset + 30, 0xFFFF);
    endless.PutU32(t::kClrOffset + 12, 0xFFFFFFFF);
    endless.PutU32(t::kCertificatesOffset, 0xFFFFFFF0);
    endless.SetDirectory(4, t::kCertificatesOffset, 0xFFFFFFFF);
    endless.SetDirectory(6, t::kLoaderRdataRva, 0xFFFFFFFF);
    ok &=
        WriteFile(dir, plus ? "pe32plus_loader_counts.bin" : "loader_counts.bin", endless.Bytes());
  }

  ok &= WriteFile(dir, "symbol_table.bin", SymbolTableDll(false).Bytes());
  ok &= WriteFile(dir, "symbol_table_counts.bin", SymbolTableDll(true).Bytes());

  // Tables that the loader reads otherwise than the file runs: a descriptor table at the
  // end of its raw data, and a directory in a virtual tail before an overlay.
  ok &= WriteFile(dir, "imports_at_raw_end.bin", ImportsAtRawEnd());
  ok &= WriteFile(dir, "relocations_in_virtual_tail.bin", RelocationsInVirtualTail());

  // Section headers that all claim the whole file as their raw data, and ones that claim
  // it from 40 bytes apart: the fingerprints hash a shared range once, and stop at their
  // budget where the ranges only overlap. The hostile-file tests build the largest.
  ok &= WriteFile(dir, "overlapping_sections.bin", orv::test::OverlappingSections(4096));
  ok &= WriteFile(dir, "overlapping_raw_data.bin", orv::test::OverlappingSections(4096, 40));

  std::vector<uint8_t> mz_only(64, 0);
  mz_only[0] = 'M';
  mz_only[1] = 'Z';
  ok &= WriteFile(dir, "mz_only.bin", mz_only);

  return ok ? 0 : 1;
}
