/*
 * Turns raw header bytes of a PE image into structures by loading each field from its fixed
 * offset, so neither the host's byte order nor struct padding matters. ParseNtHeaders picks the
 * 32-bit or 64-bit layout from Magic, and both layouts share helpers for the file header, the
 * common optional fields and the directories. Nothing here checks lengths, signatures or field
 * values: the caller supplies enough bytes and judges the result.
 */
#include "pe_format.h"

#include <algorithm>

namespace orv {

// The reserved arrays fill bytes 28 to 35 and 40 to 59, so e_lfanew at 60 ends the 64-byte header.
IMAGE_DOS_HEADER ParseDosHeader(const uint8_t* b) {
  IMAGE_DOS_HEADER h{};
  h.e_magic = LoadU16(b + 0);
  h.e_cblp = LoadU16(b + 2);
  h.e_cp = LoadU16(b + 4);
  h.e_crlc = LoadU16(b + 6);
  h.e_cparhdr = LoadU16(b + 8);
  h.e_minalloc = LoadU16(b + 10);
  h.e_maxalloc = LoadU16(b + 12);
  h.e_ss = LoadU16(b + 14);
  h.e_sp = LoadU16(b + 16);
  h.e_csum = LoadU16(b + 18);
  h.e_ip = LoadU16(b + 20);
  h.e_cs = LoadU16(b + 22);
  h.e_lfarlc = LoadU16(b + 24);
  h.e_ovno = LoadU16(b + 26);
  for (size_t i = 0; i < h.e_res.size(); ++i) h.e_res[i] = LoadU16(b + 28 + 2 * i);
  h.e_oemid = LoadU16(b + 36);
  h.e_oeminfo = LoadU16(b + 38);
  for (size_t i = 0; i < h.e_res2.size(); ++i) h.e_res2[i] = LoadU16(b + 40 + 2 * i);
  h.e_lfanew = LoadU32(b + 60);
  return h;
}

namespace {

// Reads 20 bytes. After the 4-byte signature they end at 24, which is kNtMagicOffset.
IMAGE_FILE_HEADER ParseFileHeader(const uint8_t* b) {
  IMAGE_FILE_HEADER f{};
  f.Machine = LoadU16(b + 0);
  f.NumberOfSections = LoadU16(b + 2);
  f.TimeDateStamp = LoadU32(b + 4);
  f.PointerToSymbolTable = LoadU32(b + 8);
  f.NumberOfSymbols = LoadU32(b + 12);
  f.SizeOfOptionalHeader = LoadU16(b + 16);
  f.Characteristics = LoadU16(b + 18);
  return f;
}

// The fields that both layouts hold at the same offsets, from Magic up to BaseOfCode and
// from SectionAlignment up to DllCharacteristics.
template <typename Optional>
void ParseCommonOptionalFields(const uint8_t* p, Optional& o) {
  o.Magic = LoadU16(p + 0);
  o.MajorLinkerVersion = p[2];
  o.MinorLinkerVersion = p[3];
  o.SizeOfCode = LoadU32(p + 4);
  o.SizeOfInitializedData = LoadU32(p + 8);
  o.SizeOfUninitializedData = LoadU32(p + 12);
  o.AddressOfEntryPoint = LoadU32(p + 16);
  o.BaseOfCode = LoadU32(p + 20);
  // The jump from 20 to 32 leaves out bytes 24 to 31, where the layouts differ: PE32 has
  // BaseOfData and a 4-byte ImageBase, PE32+ a single 8-byte ImageBase. Each caller fills those
  // itself.
  o.SectionAlignment = LoadU32(p + 32);
  o.FileAlignment = LoadU32(p + 36);
  o.MajorOperatingSystemVersion = LoadU16(p + 40);
  o.MinorOperatingSystemVersion = LoadU16(p + 42);
  o.MajorImageVersion = LoadU16(p + 44);
  o.MinorImageVersion = LoadU16(p + 46);
  o.MajorSubsystemVersion = LoadU16(p + 48);
  o.MinorSubsystemVersion = LoadU16(p + 50);
  o.Win32VersionValue = LoadU32(p + 52);
  o.SizeOfImage = LoadU32(p + 56);
  o.SizeOfHeaders = LoadU32(p + 60);
  o.CheckSum = LoadU32(p + 64);
  o.Subsystem = LoadU16(p + 68);
  o.DllCharacteristics = LoadU16(p + 70);
}

// Reads all 16 entries whatever NumberOfRvaAndSizes says, so entries beyond that count may hold
// unrelated bytes. Entry 13, the delay imports, has its address at 8 * 13 = 104 and its size at
// 108.
void ParseDirectories(const uint8_t* p, std::array<IMAGE_DATA_DIRECTORY, 16>& directories) {
  for (size_t i = 0; i < directories.size(); ++i) {
    directories[i].VirtualAddress = LoadU32(p + 8 * i);
    directories[i].Size = LoadU32(p + 4 + 8 * i);
  }
}

}  // namespace

// The directories start at 24 + 96 = 120 and take 128 bytes, which makes the 248 of
// kNtHeadersSize32.
IMAGE_NT_HEADERS32 ParseNtHeaders32(const uint8_t* b) {
  IMAGE_NT_HEADERS32 h{};
  h.Signature = LoadU32(b + 0);
  h.FileHeader = ParseFileHeader(b + 4);
  IMAGE_OPTIONAL_HEADER32& o = h.OptionalHeader;
  const uint8_t* p = b + kNtMagicOffset;
  ParseCommonOptionalFields(p, o);
  o.BaseOfData = LoadU32(p + 24);
  o.ImageBase = LoadU32(p + 28);
  o.SizeOfStackReserve = LoadU32(p + 72);
  o.SizeOfStackCommit = LoadU32(p + 76);
  o.SizeOfHeapReserve = LoadU32(p + 80);
  o.SizeOfHeapCommit = LoadU32(p + 84);
  o.LoaderFlags = LoadU32(p + 88);
  o.NumberOfRvaAndSizes = LoadU32(p + 92);
  ParseDirectories(p + 96, o.DataDirectory);
  return h;
}

// The directories start at 24 + 112 = 136 and end at 264, kNtHeadersSize64.
IMAGE_NT_HEADERS64 ParseNtHeaders64(const uint8_t* b) {
  IMAGE_NT_HEADERS64 h{};
  h.Signature = LoadU32(b + 0);
  h.FileHeader = ParseFileHeader(b + 4);
  IMAGE_OPTIONAL_HEADER64& o = h.OptionalHeader;
  const uint8_t* p = b + kNtMagicOffset;
  ParseCommonOptionalFields(p, o);
  o.ImageBase = LoadU64(p + 24);
  // The four sizes take 8 bytes each instead of 4, which moves LoaderFlags from 88 to 104 and the
  // directories from 96 to 112.
  o.SizeOfStackReserve = LoadU64(p + 72);
  o.SizeOfStackCommit = LoadU64(p + 80);
  o.SizeOfHeapReserve = LoadU64(p + 88);
  o.SizeOfHeapCommit = LoadU64(p + 96);
  o.LoaderFlags = LoadU32(p + 104);
  o.NumberOfRvaAndSizes = LoadU32(p + 108);
  ParseDirectories(p + 112, o.DataDirectory);
  return h;
}

// Magic has to be read first, since it decides the layout of what follows it. The member for the
// other layout stays zeroed, so readers should go through the accessors of NtHeaders.
NtHeaders ParseNtHeaders(const uint8_t* b) {
  NtHeaders h;
  h.format = FormatOfMagic(LoadU16(b + kNtMagicOffset));
  if (h.IsPe32Plus()) {
    h.pe32_plus = ParseNtHeaders64(b);
  } else {
    h.pe32 = ParseNtHeaders32(b);
  }
  return h;
}

IMAGE_SECTION_HEADER ParseSectionHeader(const uint8_t* b) {
  IMAGE_SECTION_HEADER h{};
  // The name is copied raw: one of exactly 8 characters has no terminating zero.
  std::copy(b, b + 8, h.Name.begin());
  h.VirtualSize = LoadU32(b + 8);
  h.VirtualAddress = LoadU32(b + 12);
  h.SizeOfRawData = LoadU32(b + 16);
  h.PointerToRawData = LoadU32(b + 20);
  h.PointerToRelocations = LoadU32(b + 24);
  h.PointerToLinenumbers = LoadU32(b + 28);
  h.NumberOfRelocations = LoadU16(b + 32);
  h.NumberOfLinenumbers = LoadU16(b + 34);
  h.Characteristics = LoadU32(b + 36);
  return h;
}

IMAGE_IMPORT_DESCRIPTOR ParseImportDescriptor(const uint8_t* b) {
  // The values follow the declaration order of the fields. All are uint32_t, so the compiler would
  // not notice if two were swapped or the structure were reordered.
  return {LoadU32(b), LoadU32(b + 4), LoadU32(b + 8), LoadU32(b + 12), LoadU32(b + 16)};
}

// Name and the three table addresses are left as stored; following them into the image is up to
// the caller.
IMAGE_EXPORT_DIRECTORY ParseExportDirectory(const uint8_t* b) {
  IMAGE_EXPORT_DIRECTORY d{};
  d.Characteristics = LoadU32(b + 0);
  d.TimeDateStamp = LoadU32(b + 4);
  d.MajorVersion = LoadU16(b + 8);
  d.MinorVersion = LoadU16(b + 10);
  d.Name = LoadU32(b + 12);
  d.Base = LoadU32(b + 16);
  d.NumberOfFunctions = LoadU32(b + 20);
  d.NumberOfNames = LoadU32(b + 24);
  d.AddressOfFunctions = LoadU32(b + 28);
  d.AddressOfNames = LoadU32(b + 32);
  d.AddressOfNameOrdinals = LoadU32(b + 36);
  return d;
}

// Addresses are passed on unconverted; bit 0 of Attributes tells the caller whether they are RVAs
// or VAs.
IMAGE_DELAY_IMPORT_DESCRIPTOR ParseDelayImportDescriptor(const uint8_t* b) {
  return {LoadU32(b),      LoadU32(b + 4),  LoadU32(b + 8),  LoadU32(b + 12),
          LoadU32(b + 16), LoadU32(b + 20), LoadU32(b + 24), LoadU32(b + 28)};
}

}  // namespace orv
