// The PE/COFF structures of 32-bit (PE32) and 64-bit (PE32+) images, read field by
// field, little-endian, at their fixed sizes. The names are the format's own; they live
// in this namespace so that they never meet the platform's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orv {

inline constexpr uint32_t kDosHeaderSize = 64;
// Signature, file header and optional header with its 16 directory entries.
inline constexpr uint32_t kNtHeadersSize32 = 248;
inline constexpr uint32_t kNtHeadersSize64 = 264;
// Where Magic lies, counted from e_lfanew: the first field of the optional header.
inline constexpr uint32_t kNtMagicOffset = 24;
inline constexpr uint16_t kMagicPe32 = 0x010B;
inline constexpr uint16_t kMagicPe32Plus = 0x020B;
inline constexpr uint32_t kSectionHeaderSize = 40;
inline constexpr uint32_t kImportDescriptorSize = 20;
inline constexpr uint32_t kExportDirectorySize = 40;
inline constexpr uint32_t kDelayImportDescriptorSize = 32;
inline constexpr uint16_t kDosSignature = 0x5A4D;     // "MZ"
inline constexpr uint32_t kNtSignature = 0x00004550;  // "PE\0\0"
inline constexpr uint32_t kOrdinalFlag32 = 0x80000000;
inline constexpr uint64_t kOrdinalFlag64 = 0x8000000000000000;
// The data directory entries, by index.
inline constexpr int kDirectoryExport = 0;
inline constexpr int kDirectoryImport = 1;
inline constexpr int kDirectoryResource = 2;
inline constexpr int kDirectoryException = 3;
inline constexpr int kDirectorySecurity = 4;  // its address is a file offset, not an RVA
inline constexpr int kDirectoryBaseRelocation = 5;
inline constexpr int kDirectoryDebug = 6;
inline constexpr int kDirectoryArchitecture = 7;
inline constexpr int kDirectoryGlobalPointer = 8;
inline constexpr int kDirectoryTls = 9;
inline constexpr int kDirectoryLoadConfig = 10;
inline constexpr int kDirectoryBoundImport = 11;
inline constexpr int kDirectoryIat = 12;
inline constexpr int kDirectoryDelayImport = 13;
inline constexpr int kDirectoryComDescriptor = 14;
inline constexpr int kDataDirectoryCount = 16;
// The file header's Machine values that the listings tell apart.
inline constexpr uint16_t kMachineI386 = 0x014C;
// The MIPS family.
inline constexpr uint16_t kMachineR4000 = 0x0166;
inline constexpr uint16_t kMachineWceMipsV2 = 0x0169;
inline constexpr uint16_t kMachineMips16 = 0x0266;
inline constexpr uint16_t kMachineMipsFpu = 0x0366;
inline constexpr uint16_t kMachineMipsFpu16 = 0x0466;
inline constexpr uint16_t kMachineArm = 0x01C0;
inline constexpr uint16_t kMachineThumb = 0x01C2;
inline constexpr uint16_t kMachineArmNt = 0x01C4;  // Thumb-2
inline constexpr uint16_t kMachineRiscV32 = 0x5032;
inline constexpr uint16_t kMachineRiscV64 = 0x5064;
inline constexpr uint16_t kMachineRiscV128 = 0x5128;
inline constexpr uint16_t kMachineAmd64 = 0x8664;
inline constexpr uint16_t kMachineArm64 = 0xAA64;
// A section header's Characteristics: IMAGE_SCN_MEM_EXECUTE and IMAGE_SCN_MEM_WRITE.
inline constexpr uint32_t kSectionMemExecute = 0x20000000;
inline constexpr uint32_t kSectionMemWrite = 0x80000000;
// A FILETIME counts 100-nanosecond ticks since 1601-01-01 (the certificates' and
// signing times' form); 1970-01-01 00:00:00 is this many.
inline constexpr int64_t kFileTimeUnixEpoch = 116444736000000000;
// Bit 0 of a delay-load descriptor's Attributes: its addresses are RVAs; clear, they are
// VAs, as the oldest linkers wrote them.
inline constexpr uint32_t kDelayAttributeRva = 0x1;

struct IMAGE_DOS_HEADER {
  uint16_t e_magic;
  uint16_t e_cblp;
  uint16_t e_cp;
  uint16_t e_crlc;
  uint16_t e_cparhdr;
  uint16_t e_minalloc;
  uint16_t e_maxalloc;
  uint16_t e_ss;
  uint16_t e_sp;
  uint16_t e_csum;
  uint16_t e_ip;
  uint16_t e_cs;
  uint16_t e_lfarlc;
  uint16_t e_ovno;
  std::array<uint16_t, 4> e_res;
  uint16_t e_oemid;
  uint16_t e_oeminfo;
  std::array<uint16_t, 10> e_res2;
  uint32_t e_lfanew;
};

struct IMAGE_FILE_HEADER {
  uint16_t Machine;
  uint16_t NumberOfSections;
  uint32_t TimeDateStamp;
  uint32_t PointerToSymbolTable;
  uint32_t NumberOfSymbols;
  uint16_t SizeOfOptionalHeader;
  uint16_t Characteristics;
};

struct IMAGE_DATA_DIRECTORY {
  uint32_t VirtualAddress;
  uint32_t Size;
};

struct IMAGE_OPTIONAL_HEADER32 {
  uint16_t Magic;
  uint8_t MajorLinkerVersion;
  uint8_t MinorLinkerVersion;
  uint32_t SizeOfCode;
  uint32_t SizeOfInitializedData;
  uint32_t SizeOfUninitializedData;
  uint32_t AddressOfEntryPoint;
  uint32_t BaseOfCode;
  uint32_t BaseOfData;
  uint32_t ImageBase;
  uint32_t SectionAlignment;
  uint32_t FileAlignment;
  uint16_t MajorOperatingSystemVersion;
  uint16_t MinorOperatingSystemVersion;
  uint16_t MajorImageVersion;
  uint16_t MinorImageVersion;
  uint16_t MajorSubsystemVersion;
  uint16_t MinorSubsystemVersion;
  uint32_t Win32VersionValue;
  uint32_t SizeOfImage;
  uint32_t SizeOfHeaders;
  uint32_t CheckSum;
  uint16_t Subsystem;
  uint16_t DllCharacteristics;
  uint32_t SizeOfStackReserve;
  uint32_t SizeOfStackCommit;
  uint32_t SizeOfHeapReserve;
  uint32_t SizeOfHeapCommit;
  uint32_t LoaderFlags;
  uint32_t NumberOfRvaAndSizes;
  std::array<IMAGE_DATA_DIRECTORY, 16> DataDirectory;
};

struct IMAGE_NT_HEADERS32 {
  uint32_t Signature;
  IMAGE_FILE_HEADER FileHeader;
  IMAGE_OPTIONAL_HEADER32 OptionalHeader;
};

// PE32+: no BaseOfData, and ImageBase and the four stack and heap sizes are 64-bit.
struct IMAGE_OPTIONAL_HEADER64 {
  uint16_t Magic;
  uint8_t MajorLinkerVersion;
  uint8_t MinorLinkerVersion;
  uint32_t SizeOfCode;
  uint32_t SizeOfInitializedData;
  uint32_t SizeOfUninitializedData;
  uint32_t AddressOfEntryPoint;
  uint32_t BaseOfCode;
  uint64_t ImageBase;
  uint32_t SectionAlignment;
  uint32_t FileAlignment;
  uint16_t MajorOperatingSystemVersion;
  uint16_t MinorOperatingSystemVersion;
  uint16_t MajorImageVersion;
  uint16_t MinorImageVersion;
  uint16_t MajorSubsystemVersion;
  uint16_t MinorSubsystemVersion;
  uint32_t Win32VersionValue;
  uint32_t SizeOfImage;
  uint32_t SizeOfHeaders;
  uint32_t CheckSum;
  uint16_t Subsystem;
  uint16_t DllCharacteristics;
  uint64_t SizeOfStackReserve;
  uint64_t SizeOfStackCommit;
  uint64_t SizeOfHeapReserve;
  uint64_t SizeOfHeapCommit;
  uint32_t LoaderFlags;
  uint32_t NumberOfRvaAndSizes;
  std::array<IMAGE_DATA_DIRECTORY, 16> DataDirectory;
};

struct IMAGE_NT_HEADERS64 {
  uint32_t Signature;
  IMAGE_FILE_HEADER FileHeader;
  IMAGE_OPTIONAL_HEADER64 OptionalHeader;
};

// Which layout the optional header has. Magic 0x20B is PE32+; any other value, the
// damaged ones too, is read as PE32.
enum class ImageFormat { kPe32, kPe32Plus };

inline ImageFormat FormatOfMagic(uint16_t magic) {
  return magic == kMagicPe32Plus ? ImageFormat::kPe32Plus : ImageFormat::kPe32;
}
inline uint32_t NtHeadersSize(ImageFormat format) {
  return format == ImageFormat::kPe32Plus ? kNtHeadersSize64 : kNtHeadersSize32;
}

// The NT header block in the layout that its Magic chooses; only the member of that
// layout is filled.
struct NtHeaders {
  ImageFormat format = ImageFormat::kPe32;
  IMAGE_NT_HEADERS32 pe32{};
  IMAGE_NT_HEADERS64 pe32_plus{};

  bool IsPe32Plus() const { return format == ImageFormat::kPe32Plus; }
  uint32_t Signature() const { return IsPe32Plus() ? pe32_plus.Signature : pe32.Signature; }
  const IMAGE_FILE_HEADER& FileHeader() const {
    return IsPe32Plus() ? pe32_plus.FileHeader : pe32.FileHeader;
  }
  uint64_t ImageBase() const {
    return IsPe32Plus() ? pe32_plus.OptionalHeader.ImageBase : pe32.OptionalHeader.ImageBase;
  }
  // The fields that both layouts hold, each at its own offset.
  uint32_t SectionAlignment() const {
    return IsPe32Plus() ? pe32_plus.OptionalHeader.SectionAlignment
                        : pe32.OptionalHeader.SectionAlignment;
  }
  uint32_t FileAlignment() const {
    return IsPe32Plus() ? pe32_plus.OptionalHeader.FileAlignment
                        : pe32.OptionalHeader.FileAlignment;
  }
  uint32_t SizeOfImage() const {
    return IsPe32Plus() ? pe32_plus.OptionalHeader.SizeOfImage : pe32.OptionalHeader.SizeOfImage;
  }
  uint32_t SizeOfHeaders() const {
    return IsPe32Plus() ? pe32_plus.OptionalHeader.SizeOfHeaders
                        : pe32.OptionalHeader.SizeOfHeaders;
  }
  uint32_t CheckSum() const {
    return IsPe32Plus() ? pe32_plus.OptionalHeader.CheckSum : pe32.OptionalHeader.CheckSum;
  }
  uint32_t NumberOfRvaAndSizes() const {
    return IsPe32Plus() ? pe32_plus.OptionalHeader.NumberOfRvaAndSizes
                        : pe32.OptionalHeader.NumberOfRvaAndSizes;
  }
  const IMAGE_DATA_DIRECTORY& DataDirectory(int index) const {
    const auto i = static_cast<size_t>(index);
    return IsPe32Plus() ? pe32_plus.OptionalHeader.DataDirectory[i]
                        : pe32.OptionalHeader.DataDirectory[i];
  }
};

struct IMAGE_SECTION_HEADER {
  std::array<uint8_t, 8> Name;
  uint32_t VirtualSize;
  uint32_t VirtualAddress;
  uint32_t SizeOfRawData;
  uint32_t PointerToRawData;
  uint32_t PointerToRelocations;
  uint32_t PointerToLinenumbers;
  uint16_t NumberOfRelocations;
  uint16_t NumberOfLinenumbers;
  uint32_t Characteristics;
};

struct IMAGE_IMPORT_DESCRIPTOR {
  uint32_t OriginalFirstThunk;
  uint32_t TimeDateStamp;
  uint32_t ForwarderChain;
  uint32_t Name;
  uint32_t FirstThunk;
};

struct IMAGE_EXPORT_DIRECTORY {
  uint32_t Characteristics;
  uint32_t TimeDateStamp;
  uint16_t MajorVersion;
  uint16_t MinorVersion;
  uint32_t Name;
  uint32_t Base;
  uint32_t NumberOfFunctions;
  uint32_t NumberOfNames;
  uint32_t AddressOfFunctions;
  uint32_t AddressOfNames;
  uint32_t AddressOfNameOrdinals;
};

struct IMAGE_DELAY_IMPORT_DESCRIPTOR {
  uint32_t Attributes;
  uint32_t DllNameRVA;
  uint32_t ModuleHandleRVA;
  uint32_t ImportAddressTableRVA;
  uint32_t ImportNameTableRVA;
  uint32_t BoundImportAddressTableRVA;
  uint32_t UnloadInformationTableRVA;
  uint32_t TimeDateStamp;
};

inline uint16_t LoadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t LoadU64(const uint8_t* p) {
  return static_cast<uint64_t>(LoadU32(p)) | (static_cast<uint64_t>(LoadU32(p + 4)) << 32);
}

// Each takes exactly the structure's size in bytes.
IMAGE_DOS_HEADER ParseDosHeader(const uint8_t* bytes);
IMAGE_NT_HEADERS32 ParseNtHeaders32(const uint8_t* bytes);
IMAGE_NT_HEADERS64 ParseNtHeaders64(const uint8_t* bytes);
// kNtHeadersSize64 bytes, of which a PE32 image uses the first kNtHeadersSize32.
NtHeaders ParseNtHeaders(const uint8_t* bytes);
IMAGE_SECTION_HEADER ParseSectionHeader(const uint8_t* bytes);
IMAGE_IMPORT_DESCRIPTOR ParseImportDescriptor(const uint8_t* bytes);
IMAGE_EXPORT_DIRECTORY ParseExportDirectory(const uint8_t* bytes);
IMAGE_DELAY_IMPORT_DESCRIPTOR ParseDelayImportDescriptor(const uint8_t* bytes);

}  // namespace orv
