#include "tests/support/loader_images.h"

#include <string>

namespace orv::test {

namespace {

struct Entry {
  uint32_t type;
  uint32_t data_offset;  // in .rdata, 0 for none
  uint32_t size;
};

void PutEntry(PeBuilder& b, uint32_t index, const Entry& e) {
  const uint32_t at = kLoaderRdataOffset + 28 * index;
  b.PutU32(at + 4, 0x5F3E2A10);
  b.PutU16(at + 8, 1);
  b.PutU32(at + 12, e.type);
  b.PutU32(at + 16, e.size);
  if (e.data_offset != 0) {
    b.PutU32(at + 20, kLoaderRdataRva + e.data_offset);
    b.PutU32(at + 24, kLoaderRdataOffset + e.data_offset);
  }
}

}  // namespace

const LoadConfigPlaces& LoadConfigPlacesOf(bool pe32_plus) {
  static constexpr LoadConfigPlaces kPe32 = {0xC0, 60, 64, 80, 88, 124};
  static constexpr LoadConfigPlaces kPe32Plus = {0x140, 88, 96, 128, 144, 200};
  return pe32_plus ? kPe32Plus : kPe32;
}

PeBuilder LoaderImage(bool pe32_plus) {
  PeBuilder b = pe32_plus ? PeBuilder::Pe32Plus(0xA00) : PeBuilder(0xA00);
  b.AddSection(".text", 0x200, 0x1000, 0x200, 0x400, 0x60000020);
  b.AddSection(".rdata", 0x400, kLoaderRdataRva, 0x400, kLoaderRdataOffset, 0x40000040);
  b.SetDirectory(6, kLoaderRdataRva, 28 * kDebugEntries);
  b.SetNtU32(kNtSizeOfImage, 0x3000);

  const uint32_t rsds = kLoaderRdataOffset + 0x100;
  const std::string path = "C:\\构建\\seed.pdb";
  b.PutBytes(rsds, "RSDS", 4);
  for (uint8_t i = 0; i < 16; ++i) b.PutU8(rsds + 4 + i, static_cast<uint8_t>(0x10 * i + i));
  b.PutU32(rsds + 20, 0x1B);
  b.PutString(rsds + 24, path);
  PutEntry(b, 0, {2, 0x100, static_cast<uint32_t>(24 + path.size() + 1)});

  // The path's data ends before its zero: bytes that are no path follow it.
  const uint32_t nb10 = kLoaderRdataOffset + 0x180;
  b.PutBytes(nb10, "NB10", 4);
  b.PutU32(nb10 + 8, 0x3A2B1C0D);
  b.PutU32(nb10 + 12, 2);
  b.PutString(nb10 + 16, "old.pdbXYZ");
  PutEntry(b, 1, {2, 0x180, 16 + 7});

  const uint32_t pogo = kLoaderRdataOffset + 0x1C0;
  b.PutBytes(pogo, "LTCG", 4);
  b.PutU32(pogo + 4, 0x1000);
  b.PutU32(pogo + 8, 0x80);
  b.PutString(pogo + 12, ".text$mn");  // 9 bytes, padded to 12
  b.PutU32(pogo + 24, 0x2000);
  b.PutU32(pogo + 28, 0x40);
  b.PutString(pogo + 32, ".rdata");
  PutEntry(b, 2, {13, 0x1C0, 40});

  const uint32_t repro = kLoaderRdataOffset + 0x220;
  b.PutU32(repro, 32);
  for (uint8_t i = 0; i < 32; ++i) b.PutU8(repro + 4 + i, static_cast<uint8_t>(0xA0 + i));
  PutEntry(b, 3, {16, 0x220, 36});

  b.PutU32(kLoaderRdataOffset + 0x250, 0x41);
  PutEntry(b, 4, {20, 0x250, 4});
  PutEntry(b, 5, {99, 0, 0});

  // The TLS directory, its index and its callbacks, as VAs.
  const uint64_t base = pe32_plus ? 0x0000000140000000 : 0x00400000;
  const uint32_t pointer = pe32_plus ? 8 : 4;
  auto put_pointer = [&](uint32_t at, uint64_t value) {
    b.PutU32(at, static_cast<uint32_t>(value));
    if (pe32_plus) b.PutU32(at + 4, static_cast<uint32_t>(value >> 32));
  };
  const uint32_t tls = kLoaderRdataOffset + kTlsOffset;
  put_pointer(tls, base + 0x1100);
  put_pointer(tls + pointer, base + 0x1110);
  put_pointer(tls + 2 * pointer, base + kLoaderRdataRva + kTlsOffset + 0x30);
  put_pointer(tls + 3 * pointer, base + kLoaderRdataRva + kTlsCallbacksOffset);
  b.PutU32(tls + 4 * pointer, 0x20);
  b.PutU32(tls + 4 * pointer + 4, 0x00300000);
  put_pointer(kLoaderRdataOffset + kTlsCallbacksOffset, base + 0x1000);
  put_pointer(kLoaderRdataOffset + kTlsCallbacksOffset + pointer, base + 0x1040);
  b.SetDirectory(9, kLoaderRdataRva + kTlsOffset, pe32_plus ? 40 : 24);

  // Two relocation blocks: HIGHLOW, DIR64, HIGHADJ and padding for .text's page, types 5
  // and 7 (named only on some machines) for .rdata's.
  const uint32_t relocations = kLoaderRdataOffset + kRelocationsOffset;
  const uint16_t entries[] = {0x3010, 0xA020, 0x4030, 0x0000, 0x5004, 0x7008};
  b.PutU32(relocations, 0x1000);
  b.PutU32(relocations + 4, 16);
  b.PutU32(relocations + 16, kLoaderRdataRva);
  b.PutU32(relocations + 20, 12);
  for (uint32_t i = 0; i < 6; ++i) b.PutU16(relocations + (i < 4 ? 8 : 16) + 2 * i, entries[i]);
  b.SetDirectory(5, kLoaderRdataRva + kRelocationsOffset, kRelocationsSize);

  // Three x64 function entries: one with its UNWIND_INFO (version 1, EHANDLER | CHAININFO,
  // two codes), one chained (bit 0), one of version 2 with UHANDLER.
  const uint32_t functions = kLoaderRdataOffset + kExceptionsOffset;
  const uint32_t rows[3][3] = {{0x1000, 0x1040, kLoaderRdataRva + kUnwindOffset},
                               {0x1040, 0x1080, kLoaderRdataRva + kExceptionsOffset + 1},
                               {0x1080, 0x10C0, kLoaderRdataRva + kUnwindOffset + 8}};
  for (uint32_t i = 0; i < 3; ++i) {
    for (uint32_t j = 0; j < 3; ++j) b.PutU32(functions + 12 * i + 4 * j, rows[i][j]);
  }
  b.PutU32(kLoaderRdataOffset + kUnwindOffset, 0x00020429);
  b.PutU32(kLoaderRdataOffset + kUnwindOffset + 8, 0x00000012);
  b.SetDirectory(3, kLoaderRdataRva + kExceptionsOffset, 36);

  // Bound imports in the headers, after the section table, as binding tools put them: two
  // modules, the first with one forwarder reference, then the all-zero end and the names.
  const uint32_t bound = kBoundImportsOffset;
  const uint16_t records[4][3] = {{0x2A10, 0x28, 1}, {0x2A11, 0x35, 0}, {0x2A12, 0x40, 0}};
  for (uint32_t i = 0; i < 3; ++i) {
    b.PutU32(bound + 8 * i, 0x5F3E0000u + records[i][0]);
    b.PutU16(bound + 8 * i + 4, records[i][1]);
    b.PutU16(bound + 8 * i + 6, records[i][2]);
  }
  b.PutString(bound + 0x28, "KERNEL32.dll");
  b.PutString(bound + 0x35, "USER32.dll");
  b.PutString(bound + 0x40, "NTDLL.DLL");
  b.SetDirectory(11, kBoundImportsOffset, 0x50);

  // The load configuration at the start of .text, at the newest layout: the security
  // cookie, two SafeSEH handlers (PE32) and three CFG functions with a byte of metadata each.
  const LoadConfigPlaces& places = LoadConfigPlacesOf(pe32_plus);
  const uint32_t config = kLoadConfigOffset;
  b.PutU32(config, places.size);
  put_pointer(config + places.security_cookie, base + 0x1180);
  put_pointer(0x400 + 0x180, pe32_plus ? 0x00002B992DDFA232 : 0xBB40E64E);
  // SafeSEH is PE32's alone: a PE32+ image leaves the fields 0.
  if (!pe32_plus) {
    put_pointer(config + places.se_handler_table, base + 0x1150);
    put_pointer(config + places.se_handler_table + pointer, 2);
  }
  b.PutU32(0x400 + 0x150, 0x1000);
  b.PutU32(0x400 + 0x154, 0x1040);
  put_pointer(config + places.guard_cf_function_table, base + 0x1160);
  put_pointer(config + places.guard_cf_function_table + pointer, 3);
  b.PutU32(config + places.guard_flags, 0x10000500);
  const uint32_t fids[3][2] = {{0x1000, 0x01}, {0x1040, 0x00}, {0x1080, 0x09}};
  for (uint32_t i = 0; i < 3; ++i) {
    b.PutU32(0x400 + 0x160 + 5 * i, fids[i][0]);
    b.PutU8(0x400 + 0x164 + 5 * i, static_cast<uint8_t>(fids[i][1]));
  }
  b.SetDirectory(10, 0x1000, places.size);

  // A CLR header at the end of .text, its metadata root in the headers after the bound
  // imports: version v4.0.30319 and the five streams of a compiled assembly.
  const uint32_t clr = kClrOffset;
  b.PutU32(clr, 72);
  b.PutU16(clr + 4, 2);
  b.PutU16(clr + 6, 5);
  b.PutU32(clr + 8, kMetadataOffset);
  b.PutU32(clr + 12, kMetadataSize);
  b.PutU32(clr + 16, 0x00020003);
  b.PutU32(clr + 20, 0x06000001);
  b.SetDirectory(14, 0x1000 + clr - 0x400, 72);
  const uint32_t root = kMetadataOffset;
  b.PutBytes(root, "BSJB", 4);
  b.PutU16(root + 4, 1);
  b.PutU16(root + 6, 1);
  b.PutU32(root + 12, 12);
  b.PutString(root + 16, "v4.0.30319");
  b.PutU16(root + 30, 5);
  struct Stream {
    uint32_t offset, size;
    const char* name;
    uint32_t padded;
  };
  const Stream streams[] = {{0x6C, 0x1A4, "#~", 4},
                            {0x210, 0x2B0, "#Strings", 12},
                            {0x4C0, 0x14, "#US", 4},
                            {0x4D4, 0x10, "#GUID", 8},
                            {0x4E4, 0xA8, "#Blob", 8}};
  uint32_t at = root + 32;
  for (const Stream& stream : streams) {
    b.PutU32(at, stream.offset);
    b.PutU32(at + 4, stream.size);
    b.PutString(at + 8, stream.name);
    at += 8 + stream.padded;
  }

  // Three WIN_CERTIFICATE entries after the CLR header, each 8-byte aligned: the table's
  // "RVA" is a file offset.
  const uint32_t certificates = kCertificatesOffset;
  const uint32_t certificate_entries[3][3] = {{16, 0x0200, 2}, {12, 0x0200, 4}, {8, 0x0100, 1}};
  uint32_t place = certificates;
  for (const auto& e : certificate_entries) {
    b.PutU32(place, e[0]);
    b.PutU16(place + 4, static_cast<uint16_t>(e[1]));
    b.PutU16(place + 6, static_cast<uint16_t>(e[2]));
    place = (place + e[0] + 7) & ~7u;
  }
  b.SetDirectory(4, certificates, kCertificatesSize);
  return b;
}

}  // namespace orv::test
