// A small builder of PE32 and PE32+ images in memory, for tests that need a file with exactly the
// bytes that show a fault. It writes the structures field by field at their offsets and
// never checks that the result makes sense: damaged images are the point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orv::test {

// Offsets of NT header fields from e_lfanew.
inline constexpr uint32_t kNtMachine = 4;
inline constexpr uint32_t kNtNumberOfSections = 6;
inline constexpr uint32_t kNtTimeDateStamp = 8;
inline constexpr uint32_t kNtSizeOfOptionalHeader = 20;
inline constexpr uint32_t kNtCharacteristics = 22;
inline constexpr uint32_t kNtMagic = 24;
inline constexpr uint32_t kNtAddressOfEntryPoint = 40;
inline constexpr uint32_t kNtBaseOfCode = 44;
inline constexpr uint32_t kNtBaseOfData = 48;
inline constexpr uint32_t kNtImageBase = 52;
inline constexpr uint32_t kNtSectionAlignment = 56;
inline constexpr uint32_t kNtFileAlignment = 60;
inline constexpr uint32_t kNtSizeOfImage = 80;
inline constexpr uint32_t kNtSizeOfHeaders = 84;
inline constexpr uint32_t kNtCheckSum = 88;
inline constexpr uint32_t kNtSubsystem = 92;
inline constexpr uint32_t kNtNumberOfRvaAndSizes = 116;
inline constexpr uint32_t kNtDataDirectory = 120;
// Where PE32+ puts what it moves: the 64-bit ImageBase over BaseOfData and the PE32
// ImageBase, and the count and the directories 16 bytes further on.
inline constexpr uint32_t kNtImageBase64 = 48;
inline constexpr uint32_t kNtNumberOfRvaAndSizes64 = 132;
inline constexpr uint32_t kNtDataDirectory64 = 136;

// One thunk of an imported library: by name (with its hint) or by ordinal.
struct ImportThunk {
  static ImportThunk ByName(uint16_t hint, std::string name, uint64_t high_bits = 0) {
    return ImportThunk{false, 0, hint, std::move(name), high_bits};
  }
  static ImportThunk ByOrdinal(uint32_t ordinal, uint64_t high_bits = 0) {
    return ImportThunk{true, ordinal, 0, {}, high_bits};
  }

  bool by_ordinal;
  uint32_t ordinal;  // the low 31 bits go into the thunk
  uint16_t hint;
  std::string name;
  // OR-ed into a PE32+ thunk's value (bits 31 to 62), which a reader must not take for
  // part of the ordinal or of the name's RVA.
  uint64_t high_bits;
};

struct ImportLibrary {
  std::string name;
  std::vector<ImportThunk> thunks;
  uint32_t time_date_stamp = 0;
  uint32_t forwarder_chain = 0;
  // False: OriginalFirstThunk 0 and only the FirstThunk array, as the oldest linkers wrote.
  bool original_first_thunk = true;
};

// Where LayoutImports put things, as RVAs.
struct ImportLayout {
  uint32_t descriptors_rva = 0;
  std::vector<uint32_t> original_first_thunk_rva;  // per library
  std::vector<uint32_t> first_thunk_rva;
  std::vector<uint32_t> name_rva;
};

// How LayoutDelayImports writes the addresses of a descriptor and of its name table.
enum class DelayAddressing {
  kRva,  // Attributes 1: RVAs
  kVa,   // Attributes 0: VAs, image base + RVA (its low 32 bits)
};

// Where LayoutDelayImports put things, as RVAs whatever the addressing.
struct DelayImportLayout {
  uint32_t descriptors_rva = 0;
  std::vector<uint32_t> name_rva;  // per library
  std::vector<uint32_t> module_handle_rva;
  std::vector<uint32_t> address_table_rva;
  std::vector<uint32_t> name_table_rva;
};

struct ExportName {
  std::string name;
  uint16_t ordinal_index;  // the entry of the name ordinal table: an index into the functions
};

struct ExportSpec {
  std::string dll_name;
  uint32_t characteristics = 0;
  uint32_t base = 1;
  std::vector<uint32_t> functions;  // the export address table
  std::vector<ExportName> names;    // in name table order
  // Functions that forward: the index into `functions`, whose entry is replaced by the
  // RVA of the target string, laid out inside the export directory's range.
  std::vector<std::pair<uint32_t, std::string>> forwarders = {};
};

// Where LayoutExports put things, as RVAs.
struct ExportLayout {
  uint32_t directory_rva = 0;
  uint32_t name_rva = 0;
  uint32_t functions_rva = 0;
  uint32_t names_rva = 0;
  uint32_t ordinals_rva = 0;
};

// `count` functions, each named "Function<i>" padded with 'x' to `name_length`
// characters: a table long enough that a listing reads the file block after block.
ExportSpec ManyNamedExports(const std::string& dll_name, uint32_t count, size_t name_length);

class PeBuilder {
 public:
  // "MZ", e_lfanew 0x80, "PE\0\0", machine 0x014C, magic 0x010B, 16 directory entries,
  // ImageBase 0x00400000, and a file of `file_size` bytes (grown by later writes).
  explicit PeBuilder(size_t file_size = 0x400);
  // The same as a PE32+ image: magic 0x020B, optional header of 240 bytes, ImageBase
  // 0x0000000140000000, the directories and the section table at their PE32+ places,
  // and thunks of 8 bytes.
  static PeBuilder Pe32Plus(size_t file_size = 0x400);
  bool IsPe32Plus() const { return pe32_plus_; }

  std::vector<uint8_t>& Bytes() { return bytes_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  void Resize(size_t size) { bytes_.resize(size); }

  // Writes e_lfanew only; the NT header fields written after it go to the new place.
  void SetLfanew(uint32_t e_lfanew);
  uint32_t Lfanew() const { return lfanew_; }
  // Writes the signature, machine, magic and directory count at e_lfanew.
  void WriteNtDefaults();

  void SetNtU16(uint32_t field, uint16_t value) { PutU16(lfanew_ + field, value); }
  void SetNtU32(uint32_t field, uint32_t value) { PutU32(lfanew_ + field, value); }
  void SetImageBase(uint32_t value) { SetNtU32(kNtImageBase, value); }
  void SetImageBase64(uint64_t value) {
    SetNtU32(kNtImageBase64, static_cast<uint32_t>(value));
    SetNtU32(kNtImageBase64 + 4, static_cast<uint32_t>(value >> 32));
  }
  void SetTimeDateStamp(uint32_t value) { SetNtU32(kNtTimeDateStamp, value); }
  void SetMagic(uint16_t value) { SetNtU16(kNtMagic, value); }
  void SetDirectory(int index, uint32_t rva, uint32_t size);
  void SetNumberOfRvaAndSizes(uint32_t count);

  // The offset of section header `index`: e_lfanew + 24 + SizeOfOptionalHeader (as the
  // bytes hold it now) + 40 * index.
  uint64_t SectionHeaderOffset(size_t index) const;
  // Appends a section header (name: its bytes, at most 8, not terminated when 8) and
  // counts it in NumberOfSections. Returns its index.
  size_t AddSection(const std::string& name, uint32_t virtual_size, uint32_t virtual_address,
                    uint32_t size_of_raw_data, uint32_t pointer_to_raw_data,
                    uint32_t characteristics = 0);
  size_t SectionCount() const { return sections_.size(); }

  void PutU8(size_t offset, uint8_t value);
  void PutU16(size_t offset, uint16_t value);
  void PutU32(size_t offset, uint32_t value);
  void PutBytes(size_t offset, const void* data, size_t size);
  // The string's bytes and a terminating zero.
  void PutString(size_t offset, const std::string& text);

  // The file offset and RVA of byte `offset_in_section` of section `index`'s raw data.
  uint32_t SectionFileOffset(size_t index, uint32_t offset_in_section) const;
  uint32_t SectionRva(size_t index, uint32_t offset_in_section) const;

  // Lays out descriptors (with their all-zero terminator), thunk arrays (each ending in a
  // zero thunk), hint/name entries and library names from `offset_in_section` of the
  // section, and points data directory entry 1 at the descriptors. OriginalFirstThunk and
  // FirstThunk get separate copies of each thunk array.
  ImportLayout LayoutImports(size_t section, uint32_t offset_in_section,
                             const std::vector<ImportLibrary>& libraries);

  // Lays out 32-byte delay-load descriptors (with their all-zero terminator), for each
  // library an import name table and an address table (each ending in a zero thunk),
  // hint/name entries, a module handle slot and the library name from `offset_in_section`
  // of the section, and points data directory entry 13 at the descriptors. Each library's
  // time_date_stamp is the descriptor's TimeDateStamp; its BoundImportAddressTableRVA and
  // UnloadInformationTableRVA stay 0.
  DelayImportLayout LayoutDelayImports(size_t section, uint32_t offset_in_section,
                                       const std::vector<ImportLibrary>& libraries,
                                       DelayAddressing addressing);

  // Lays out the export directory, the DLL name, the function, name and ordinal tables and
  // the names from `offset_in_section` of the section, and points data directory entry 0
  // at the directory. NumberOfNames is the count of names given.
  ExportLayout LayoutExports(size_t section, uint32_t offset_in_section, const ExportSpec& spec);

 private:
  struct Section {
    uint32_t virtual_address;
    uint32_t pointer_to_raw_data;
  };
  // Room inside a section, handed out 4-byte aligned.
  struct Room;
  void Reserve(size_t end);
  uint32_t ImageBase32() const;
  uint32_t LowImageBase64() const;
  // Writes the hint/name entries of `thunks` that import by name into room of the
  // section, and gives each thunk's value; a name entry's address is `entry_base` + its RVA.
  std::vector<uint64_t> PutThunkValues(size_t section, Room& room,
                                       const std::vector<ImportThunk>& thunks, uint32_t entry_base);
  // Writes `values` as a thunk array at `at` in the section, with its zero thunk; returns its
  // size in bytes.
  uint64_t PutThunkArray(size_t section, uint32_t at, const std::vector<ImportThunk>& thunks,
                         const std::vector<uint64_t>& values);

  std::vector<uint8_t> bytes_;
  uint32_t lfanew_ = 0x80;
  bool pe32_plus_ = false;
  std::vector<Section> sections_;
};

// A PE32 image whose section table holds `headers` headers of non-zero bytes, then 40
// more bytes of 0x01 that are no header, and whose NumberOfSections is `counted`
// (at most 65,535): header i has VirtualAddress 0x100 * (i + 1), SizeOfRawData 0x10 and
// PointerToRawData 0x01010101.
std::vector<uint8_t> LongSectionTable(uint32_t headers, uint32_t counted);

}  // namespace orv::test
