/*
 * Builds PE32 and PE32+ images in a byte vector that grows to fit each write. The constructor
 * writes the headers, AddSection appends a section header and remembers where the section lies,
 * and the Layout functions place import, delay-import or export tables inside a section, point the
 * data directory at them and return their RVAs. Order matters: e_lfanew, the choice of PE32+ and
 * the optional header's size decide where later fields land, a section must exist before anything
 * is laid out in it, and the image base must be set before delay imports that use VAs.
 */
#include "tests/support/pe_builder.h"

#include <algorithm>
#include <cstring>

namespace orv::test {

namespace {
constexpr uint32_t kSectionHeader = 40;
constexpr uint32_t kDescriptor = 20;
constexpr uint32_t kExportDirectory = 40;
constexpr uint32_t kDelayDescriptor = 32;
constexpr uint32_t kOrdinalFlag = 0x80000000;
constexpr uint64_t kOrdinalFlag64 = 0x8000000000000000;
}  // namespace

// The defaults go where lfanew_ points, so SetLfanew has to come before them. A file_size of 0
// works, since the writes extend the vector.
PeBuilder::PeBuilder(size_t file_size) : bytes_(file_size, 0) {
  PutU16(0, 0x5A4D);
  SetLfanew(0x80);
  WriteNtDefaults();
  SetImageBase(0x00400000);
}

PeBuilder PeBuilder::Pe32Plus(size_t file_size) {
  PeBuilder b(file_size);
  b.pe32_plus_ = true;
  // Clear what the PE32 defaults wrote where PE32+ keeps other fields.
  b.SetNtU32(kNtImageBase, 0);
  b.SetNtU32(kNtNumberOfRvaAndSizes, 0);
  // Runs again with pe32_plus_ set, which replaces the machine, the magic and the optional
  // header's size.
  b.WriteNtDefaults();
  b.SetImageBase64(0x0000000140000000);
  return b;
}

// Moves the pointer but not headers already written: those stay at the old offset.
void PeBuilder::SetLfanew(uint32_t e_lfanew) {
  lfanew_ = e_lfanew;
  PutU32(0x3C, e_lfanew);
}

void PeBuilder::WriteNtDefaults() {
  PutU32(lfanew_, 0x00004550);
  if (pe32_plus_) {
    SetNtU16(kNtMachine, 0x8664);
    // 112 bytes of fields and 16 directories of 8 bytes make 240; PE32 has 96 + 128 = 224.
    SetNtU16(kNtSizeOfOptionalHeader, 240);
    SetMagic(0x020B);
    SetNtU32(kNtNumberOfRvaAndSizes64, 16);
  } else {
    SetNtU16(kNtMachine, 0x014C);
    SetNtU16(kNtSizeOfOptionalHeader, 224);
    SetMagic(0x010B);
    SetNtU32(kNtNumberOfRvaAndSizes, 16);
  }
}

void PeBuilder::SetDirectory(int index, uint32_t rva, uint32_t size) {
  const uint32_t entry =
      (pe32_plus_ ? kNtDataDirectory64 : kNtDataDirectory) + 8 * static_cast<uint32_t>(index);
  SetNtU32(entry, rva);
  SetNtU32(entry + 4, size);
}

void PeBuilder::SetNumberOfRvaAndSizes(uint32_t count) {
  SetNtU32(pe32_plus_ ? kNtNumberOfRvaAndSizes64 : kNtNumberOfRvaAndSizes, count);
}

// With e_lfanew 0x80 and an optional header of 224 bytes the table starts at 0x80 + 24 + 224 =
// 0x178, and header 1 lies 40 bytes on, at 0x1A0. The sum is 64 bits wide so that a huge e_lfanew
// does not wrap.
uint64_t PeBuilder::SectionHeaderOffset(size_t index) const {
  // Where the headers say the table is: right after the optional header, whose size
  // a test may have changed.
  const size_t field = size_t{lfanew_} + kNtSizeOfOptionalHeader;
  const uint32_t optional =
      field + 2 <= bytes_.size() ? uint32_t{bytes_[field]} | uint32_t{bytes_[field + 1]} << 8 : 0;
  return uint64_t{lfanew_} + kNtMagic + optional + uint64_t{kSectionHeader} * index;
}

// Writes the header but no raw data, and does not compare the ranges with other sections, so a
// test can make overlapping ones. The returned index is what the Layout functions and SectionRva
// take.
size_t PeBuilder::AddSection(const std::string& name, uint32_t virtual_size,
                             uint32_t virtual_address, uint32_t size_of_raw_data,
                             uint32_t pointer_to_raw_data, uint32_t characteristics) {
  const size_t index = sections_.size();
  const size_t at = static_cast<size_t>(SectionHeaderOffset(index));
  uint8_t header[kSectionHeader] = {};
  std::memcpy(header, name.data(), name.size() < 8 ? name.size() : 8);
  PutBytes(at, header, sizeof header);
  PutU32(at + 8, virtual_size);
  PutU32(at + 12, virtual_address);
  PutU32(at + 16, size_of_raw_data);
  PutU32(at + 20, pointer_to_raw_data);
  PutU32(at + 36, characteristics);
  sections_.push_back({virtual_address, pointer_to_raw_data});
  // Replaces a count set earlier: a test that wants a false one sets it after its last section.
  SetNtU16(kNtNumberOfSections, static_cast<uint16_t>(sections_.size()));
  return index;
}

// Grows and never shrinks; the gap reads as zeros. Growth may move the storage, so a pointer into
// it may not outlive the next write.
void PeBuilder::Reserve(size_t end) {
  if (bytes_.size() < end) bytes_.resize(end, 0);
}

void PeBuilder::PutU8(size_t offset, uint8_t value) {
  Reserve(offset + 1);
  bytes_[offset] = value;
}

void PeBuilder::PutU16(size_t offset, uint16_t value) {
  Reserve(offset + 2);
  bytes_[offset] = static_cast<uint8_t>(value);
  bytes_[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PeBuilder::PutU32(size_t offset, uint32_t value) {
  Reserve(offset + 4);
  for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PeBuilder::PutBytes(size_t offset, const void* data, size_t size) {
  Reserve(offset + size);
  // memcpy must not get a null pointer even for 0 bytes, and an empty source may have one.
  if (size != 0) std::memcpy(bytes_.data() + offset, data, size);
}

void PeBuilder::PutString(size_t offset, const std::string& text) {
  PutBytes(offset, text.data(), text.size());
  PutU8(offset + text.size(), 0);
}

uint32_t PeBuilder::SectionFileOffset(size_t index, uint32_t offset_in_section) const {
  return sections_[index].pointer_to_raw_data + offset_in_section;
}

uint32_t PeBuilder::SectionRva(size_t index, uint32_t offset_in_section) const {
  return sections_[index].virtual_address + offset_in_section;
}

// Hands out room inside a section from `cursor` on, returning the offset within the
// section.
struct PeBuilder::Room {
  uint32_t cursor;
  // Sizes are rounded up to 4: from cursor 0x100, Take(13) returns 0x100 and leaves 0x110. The
  // section's end is not checked, and results are aligned only if the starting cursor was.
  uint32_t Take(uint32_t size) {
    const uint32_t at = cursor;
    cursor += (size + 3) & ~3u;
    return at;
  }
};

uint32_t PeBuilder::ImageBase32() const {
  const size_t at = lfanew_ + kNtImageBase;
  return static_cast<uint32_t>(bytes_[at] | bytes_[at + 1] << 8 | bytes_[at + 2] << 16 |
                               static_cast<uint32_t>(bytes_[at + 3]) << 24);
}

uint32_t PeBuilder::LowImageBase64() const {
  const size_t at = lfanew_ + kNtImageBase64;
  return static_cast<uint32_t>(bytes_[at] | bytes_[at + 1] << 8 | bytes_[at + 2] << 16 |
                               static_cast<uint32_t>(bytes_[at + 3]) << 24);
}

// Uses only the count of thunks; values needs an entry for each. The caller must have reserved
// thunks.size() + 1 slots, the byte size returned: two thunks in PE32+ make 8 * 3 = 24.
uint64_t PeBuilder::PutThunkArray(size_t section, uint32_t at,
                                  const std::vector<ImportThunk>& thunks,
                                  const std::vector<uint64_t>& values) {
  const uint32_t thunk_size = pe32_plus_ ? 8 : 4;
  auto put_thunk = [&](uint32_t offset, uint64_t value) {
    PutU32(offset, static_cast<uint32_t>(value));
    if (pe32_plus_) PutU32(offset + 4, static_cast<uint32_t>(value >> 32));
  };
  for (size_t t = 0; t < thunks.size(); ++t) {
    put_thunk(SectionFileOffset(section, at + thunk_size * static_cast<uint32_t>(t)), values[t]);
  }
  // Each array ends in a zero thunk, even over earlier bytes.
  put_thunk(SectionFileOffset(section, at + thunk_size * static_cast<uint32_t>(thunks.size())), 0);
  return thunk_size * (thunks.size() + 1);
}

// Writes the hint/name entries once and returns the thunk values, so that the caller can put the
// same values into more than one array.
std::vector<uint64_t> PeBuilder::PutThunkValues(size_t section, Room& room,
                                                const std::vector<ImportThunk>& thunks,
                                                uint32_t entry_base) {
  std::vector<uint64_t> values;
  for (const ImportThunk& thunk : thunks) {
    uint64_t value;
    if (thunk.by_ordinal) {
      // Ordinal 5 becomes 0x80000005 in PE32 and 0x8000000000000005 in PE32+.
      value = (pe32_plus_ ? kOrdinalFlag64 : kOrdinalFlag) | (thunk.ordinal & 0x7FFFFFFF);
    } else {
      const uint32_t entry = room.Take(static_cast<uint32_t>(2 + thunk.name.size() + 1));
      PutU16(SectionFileOffset(section, entry), thunk.hint);
      PutString(SectionFileOffset(section, entry + 2), thunk.name);
      // The sum is cut to 32 bits before it widens, so a VA leaves the upper half of a PE32+ thunk
      // zero.
      value = uint32_t{entry_base + SectionRva(section, entry)};
    }
    // Applies to ordinals and names alike; the upper 32 bits are dropped when a PE32 thunk is
    // written.
    values.push_back(value | thunk.high_bits);
  }
  return values;
}

// The descriptors are taken first, as one unbroken run; each library then gets its thunk arrays,
// its hint/name entries and its name. In PE32, one library with one named thunk, laid out from
// offset 0, has descriptors at 0, the original array at 0x28, the other at 0x30 and the hint/name
// entry at 0x38.
ImportLayout PeBuilder::LayoutImports(size_t section, uint32_t offset_in_section,
                                      const std::vector<ImportLibrary>& libraries) {
  ImportLayout layout;
  Room room{offset_in_section};
  const uint32_t count = static_cast<uint32_t>(libraries.size());
  const uint32_t descriptors = room.Take(kDescriptor * (count + 1));
  const uint32_t thunk_size = pe32_plus_ ? 8 : 4;
  layout.descriptors_rva = SectionRva(section, descriptors);
  for (uint32_t i = 0; i < count; ++i) {
    const ImportLibrary& library = libraries[i];
    const uint32_t thunk_bytes = thunk_size * static_cast<uint32_t>(library.thunks.size() + 1);
    const bool original = library.original_first_thunk;
    const uint32_t original_at = original ? room.Take(thunk_bytes) : 0;
    const uint32_t first_at = room.Take(thunk_bytes);
    const std::vector<uint64_t> values = PutThunkValues(section, room, library.thunks, 0);
    if (original) PutThunkArray(section, original_at, library.thunks, values);
    PutThunkArray(section, first_at, library.thunks, values);
    const uint32_t name = room.Take(static_cast<uint32_t>(library.name.size() + 1));
    PutString(SectionFileOffset(section, name), library.name);

    // An absent array is written as RVA 0; passing 0 through SectionRva would give the section's
    // start.
    const uint32_t original_rva = original ? SectionRva(section, original_at) : 0;
    const uint32_t at = SectionFileOffset(section, descriptors + kDescriptor * i);
    PutU32(at, original_rva);
    PutU32(at + 4, library.time_date_stamp);
    PutU32(at + 8, library.forwarder_chain);
    PutU32(at + 12, SectionRva(section, name));
    PutU32(at + 16, SectionRva(section, first_at));
    layout.original_first_thunk_rva.push_back(original_rva);
    layout.first_thunk_rva.push_back(SectionRva(section, first_at));
    layout.name_rva.push_back(SectionRva(section, name));
  }
  // The terminating descriptor must read as zero even over earlier bytes.
  const uint8_t zero[kDescriptor] = {};
  PutBytes(SectionFileOffset(section, descriptors + kDescriptor * count), zero, kDescriptor);
  SetDirectory(1, layout.descriptors_rva, kDescriptor * (count + 1));
  return layout;
}

DelayImportLayout PeBuilder::LayoutDelayImports(size_t section, uint32_t offset_in_section,
                                                const std::vector<ImportLibrary>& libraries,
                                                DelayAddressing addressing) {
  DelayImportLayout layout;
  Room room{offset_in_section};
  const bool va = addressing == DelayAddressing::kVa;
  // A VA is the image base plus the RVA, in 32 bits: the field holds no more.
  const uint32_t base = va ? (pe32_plus_ ? LowImageBase64() : ImageBase32()) : 0;
  const uint32_t count = static_cast<uint32_t>(libraries.size());
  const uint32_t descriptors = room.Take(kDelayDescriptor * (count + 1));
  const uint32_t thunk_size = pe32_plus_ ? 8 : 4;
  layout.descriptors_rva = SectionRva(section, descriptors);
  for (uint32_t i = 0; i < count; ++i) {
    const ImportLibrary& library = libraries[i];
    const uint32_t thunk_bytes = thunk_size * static_cast<uint32_t>(library.thunks.size() + 1);
    const uint32_t names = room.Take(thunk_bytes);
    const uint32_t addresses = room.Take(thunk_bytes);
    const uint32_t handle = room.Take(thunk_size);
    const std::vector<uint64_t> values = PutThunkValues(section, room, library.thunks, base);
    PutThunkArray(section, names, library.thunks, values);
    // Before the first call each address slot holds the address of its loading stub: any
    // value but 0 serves here.
    std::vector<uint64_t> stubs;
    for (size_t t = 0; t < library.thunks.size(); ++t) {
      stubs.push_back(uint32_t{base + 0x1000 + 0x10 * static_cast<uint32_t>(t)});
    }
    PutThunkArray(section, addresses, library.thunks, stubs);
    const uint32_t name = room.Take(static_cast<uint32_t>(library.name.size() + 1));
    PutString(SectionFileOffset(section, name), library.name);

    const uint32_t at = SectionFileOffset(section, descriptors + kDelayDescriptor * i);
    // Attribute 1 says that the fields below hold RVAs, 0 that they hold VAs.
    PutU32(at, va ? 0 : 1);
    // For RVA addressing base is 0, so the same sums serve both forms.
    PutU32(at + 4, base + SectionRva(section, name));
    PutU32(at + 8, base + SectionRva(section, handle));
    PutU32(at + 12, base + SectionRva(section, addresses));
    PutU32(at + 16, base + SectionRva(section, names));
    PutU32(at + 20, 0);
    PutU32(at + 24, 0);
    PutU32(at + 28, library.time_date_stamp);
    layout.name_rva.push_back(SectionRva(section, name));
    layout.module_handle_rva.push_back(SectionRva(section, handle));
    layout.address_table_rva.push_back(SectionRva(section, addresses));
    layout.name_table_rva.push_back(SectionRva(section, names));
  }
  const uint8_t zero[kDelayDescriptor] = {};
  PutBytes(SectionFileOffset(section, descriptors + kDelayDescriptor * count), zero,
           kDelayDescriptor);
  SetDirectory(13, layout.descriptors_rva, kDelayDescriptor * (count + 1));
  return layout;
}

ExportLayout PeBuilder::LayoutExports(size_t section, uint32_t offset_in_section,
                                      const ExportSpec& spec) {
  ExportLayout layout;
  Room room{offset_in_section};
  auto take = [&room](uint32_t size) { return room.Take(size); };
  const uint32_t functions = static_cast<uint32_t>(spec.functions.size());
  const uint32_t names = static_cast<uint32_t>(spec.names.size());
  const uint32_t directory = take(kExportDirectory);
  const uint32_t dll_name = take(static_cast<uint32_t>(spec.dll_name.size() + 1));
  const uint32_t function_table = take(4 * functions);
  const uint32_t name_table = take(4 * names);
  const uint32_t ordinal_table = take(2 * names);
  PutString(SectionFileOffset(section, dll_name), spec.dll_name);
  std::vector<uint32_t> function_rvas = spec.functions;
  for (const auto& [index, target] : spec.forwarders) {
    const uint32_t text = take(static_cast<uint32_t>(target.size() + 1));
    PutString(SectionFileOffset(section, text), target);
    // at() throws for an index past spec.functions, so a forwarded export needs a placeholder
    // there.
    function_rvas.at(index) = SectionRva(section, text);
  }
  for (uint32_t i = 0; i < functions; ++i) {
    PutU32(SectionFileOffset(section, function_table + 4 * i), function_rvas[i]);
  }
  // Names keep the order of the spec: a test that needs the sorted table of the loader's binary
  // search must pass them sorted.
  for (uint32_t i = 0; i < names; ++i) {
    const uint32_t text = take(static_cast<uint32_t>(spec.names[i].name.size() + 1));
    PutString(SectionFileOffset(section, text), spec.names[i].name);
    PutU32(SectionFileOffset(section, name_table + 4 * i), SectionRva(section, text));
    // An index into the function table, without the ordinal base: with base 5, index 2 is ordinal
    // 7.
    PutU16(SectionFileOffset(section, ordinal_table + 2 * i), spec.names[i].ordinal_index);
  }

  layout.directory_rva = SectionRva(section, directory);
  layout.name_rva = SectionRva(section, dll_name);
  layout.functions_rva = SectionRva(section, function_table);
  layout.names_rva = SectionRva(section, name_table);
  layout.ordinals_rva = SectionRva(section, ordinal_table);

  const uint32_t at = SectionFileOffset(section, directory);
  PutU32(at, spec.characteristics);
  PutU32(at + 12, layout.name_rva);
  PutU32(at + 16, spec.base);
  PutU32(at + 20, functions);
  PutU32(at + 24, names);
  PutU32(at + 28, layout.functions_rva);
  PutU32(at + 32, layout.names_rva);
  PutU32(at + 36, layout.ordinals_rva);
  // The size runs on to the end of the last string. It has to cover the forwarder texts, because a
  // function RVA inside the export directory's range is what marks a forwarder.
  SetDirectory(0, layout.directory_rva, room.cursor - directory);
  return layout;
}

ExportSpec ManyNamedExports(const std::string& dll_name, uint32_t count, size_t name_length) {
  ExportSpec spec;
  spec.dll_name = dll_name;
  for (uint32_t i = 0; i < count; ++i) {
    spec.functions.push_back(0x1000 + i);
    std::string name = "Function" + std::to_string(i);
    name.resize(std::max(name.size(), name_length), 'x');
    // The index has 16 bits, so export 65536 would point at function 0 again.
    spec.names.push_back({name, static_cast<uint16_t>(i)});
  }
  return spec;
}

std::vector<uint8_t> LongSectionTable(uint32_t headers, uint32_t counted) {
  PeBuilder b(0);
  b.SetNtU16(kNtNumberOfSections, static_cast<uint16_t>(counted));
  const size_t table = static_cast<size_t>(b.SectionHeaderOffset(0));
  // A reference to b's own vector: the PutU32 calls below write into it, and the return copies it
  // before b goes.
  std::vector<uint8_t>& bytes = b.Bytes();
  bytes.resize(table, 0);  // the headers' unwritten fields, the directories among them
  // One more header's worth of bytes that are no header: nothing may read them as one.
  bytes.resize(table + size_t{headers + 1} * kSectionHeader, 0x01);
  for (uint32_t i = 0; i < headers; ++i) {
    const size_t at = table + size_t{i} * kSectionHeader;
    // Header i gets RVA 0x100 * (i + 1) and 0x10 raw bytes, so the RVAs rise 0x100, 0x200 and on;
    // its other fields keep the 0x01 filler.
    b.PutU32(at + 12, 0x100 * (i + 1));
    b.PutU32(at + 16, 0x10);
  }
  return bytes;
}

}  // namespace orv::test
