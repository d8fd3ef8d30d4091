/*
 * Writes resource trees, version information and string data as bytes. LayoutResources sorts the
 * specs into nested maps, adds up the size of each area, then writes the directories level by
 * level while running offsets hand out places for names, data entries and data. Encode turns a
 * Block and its children into bytes that can serve as a spec's data, as StringBlockData's can.
 * SharedResourceImage works out a layout of its own, because its entries share one data entry.
 */
#include "tests/support/resource_builder.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace orv::test {

namespace {

// Names sort before numbers, as in the file.
struct KeyOrder {
  // `empty()` is false for a named key and false sorts before true, so "ZZ" comes before 1;
  // numbers then compare by id, their names being equal.
  bool operator()(const ResourceKeySpec& a, const ResourceKeySpec& b) const {
    return std::make_tuple(a.name.empty(), a.name, a.id) <
           std::make_tuple(b.name.empty(), b.name, b.id);
  }
};

using Languages = std::map<uint32_t, size_t>;  // language -> spec
using Names = std::map<ResourceKeySpec, Languages, KeyOrder>;
using Types = std::map<ResourceKeySpec, Names, KeyOrder>;

uint32_t Align4(uint32_t value) {
  return (value + 3) & ~3u;
}

void PadTo4(std::vector<uint8_t>& bytes) {
  while (bytes.size() % 4 != 0) bytes.push_back(0);
}

void PutU16At(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

ResourceLayout LayoutResources(PeBuilder& pe, size_t section, uint32_t offset_in_section,
                               const std::vector<ResourceSpec>& resources) {
  Types types;
  // The maps hold indexes into `resources`, so the layout can be filled in the caller's order.
  // When a type, name and language repeat, the last spec wins and the earlier one's layout offsets
  // stay 0.
  for (size_t i = 0; i < resources.size(); ++i)
    types[resources[i].type][resources[i].name][resources[i].language] = i;

  ResourceLayout layout;
  layout.root_rva = pe.SectionRva(section, offset_in_section);
  layout.root_offset = pe.SectionFileOffset(section, offset_in_section);
  const uint32_t root = layout.root_offset;
  // Sizes first: the directories, then the data entries, then the names.
  uint32_t directories_size = 16 + 8 * static_cast<uint32_t>(types.size());
  // Each directory takes 16 bytes and 8 per entry: a single resource needs three directories of 24
  // bytes, so its data entry lies at 72 and the names begin at 88.
  for (const auto& [type, names] : types) {
    directories_size += 16 + 8 * static_cast<uint32_t>(names.size());
    for (const auto& [name, languages] : names)
      directories_size += 16 + 8 * static_cast<uint32_t>(languages.size());
  }
  uint32_t data_entry_at = directories_size;
  uint32_t name_at = data_entry_at + 16 * static_cast<uint32_t>(resources.size());
  auto names_size = [](const ResourceKeySpec& key) {
    // A 16-bit length and the UTF-16 characters without a terminator: "AB" takes 6 bytes, padded
    // to 8.
    return key.name.empty() ? 0u : Align4(2 + 2 * static_cast<uint32_t>(key.name.size()));
  };
  uint32_t data_at = name_at;
  for (const auto& [type, names] : types) {
    data_at += names_size(type);
    for (const auto& [name, languages] : names) data_at += names_size(name);
  }
  layout.data_entries.resize(resources.size());
  layout.data.resize(resources.size());

  auto put_key = [&](uint32_t entry, const ResourceKeySpec& key) {
    if (key.name.empty()) {
      pe.PutU32(root + entry, key.id);
      return;
    }
    // The high bit tells a name's offset from a number. `name_at` then moves on by the same size
    // that was counted into `data_at`, which keeps the names clear of the data.
    pe.PutU32(root + entry, 0x80000000u | name_at);
    pe.PutU16(root + name_at, static_cast<uint16_t>(key.name.size()));
    for (size_t c = 0; c < key.name.size(); ++c)
      pe.PutU16(root + name_at + 2 + 2 * static_cast<uint32_t>(c), key.name[c]);
    name_at += names_size(key);
  };
  auto put_directory = [&](uint32_t at, size_t count) {
    layout.directories.push_back(root + at);
    pe.PutU16(root + at + 14, static_cast<uint16_t>(count));  // counted as ids; fixed below
  };
  // Named entries are counted at 12, the rest at 14. Language directories need no such call, since
  // their keys are numbers alone.
  auto count_named = [&](uint32_t at, uint16_t named, size_t count) {
    pe.PutU16(root + at + 12, named);
    pe.PutU16(root + at + 14, static_cast<uint16_t>(count - named));
  };

  // Breadth first: the root, every type directory, every name directory.
  uint32_t next = 16 + 8 * static_cast<uint32_t>(types.size());
  put_directory(0, types.size());
  uint16_t named_types = 0;
  uint32_t type_entry = 16;
  std::vector<std::pair<uint32_t, const Names*>> type_dirs;
  for (const auto& [type, names] : types) {
    named_types = static_cast<uint16_t>(named_types + !type.name.empty());
    put_key(type_entry, type);
    pe.PutU32(root + type_entry + 4, 0x80000000u | next);
    type_dirs.emplace_back(next, &names);
    next += 16 + 8 * static_cast<uint32_t>(names.size());
    type_entry += 8;
  }
  count_named(0, named_types, types.size());
  std::vector<std::pair<uint32_t, const Languages*>> name_dirs;
  for (const auto& [at, names] : type_dirs) {
    put_directory(at, names->size());
    uint16_t named = 0;
    uint32_t entry = at + 16;
    for (const auto& [name, languages] : *names) {
      named = static_cast<uint16_t>(named + !name.name.empty());
      put_key(entry, name);
      pe.PutU32(root + entry + 4, 0x80000000u | next);
      name_dirs.emplace_back(next, &languages);
      next += 16 + 8 * static_cast<uint32_t>(languages.size());
      entry += 8;
    }
    count_named(at, named, names->size());
  }
  for (const auto& [at, languages] : name_dirs) {
    put_directory(at, languages->size());
    uint32_t entry = at + 16;
    for (const auto& [language, index] : *languages) {
      pe.PutU32(root + entry, language);
      pe.PutU32(root + entry + 4, data_entry_at);
      const ResourceSpec& spec = resources[index];
      layout.data_entries[index] = root + data_entry_at;
      layout.data[index] = root + data_at;
      // A data entry holds an RVA, unlike the directory entries, whose offsets count from the
      // root.
      pe.PutU32(root + data_entry_at, layout.root_rva + data_at);
      pe.PutU32(root + data_entry_at + 4, static_cast<uint32_t>(spec.data.size()));
      pe.PutU32(root + data_entry_at + 8, spec.code_page);
      if (!spec.data.empty()) pe.PutBytes(root + data_at, spec.data.data(), spec.data.size());
      data_at = Align4(data_at + static_cast<uint32_t>(spec.data.size()));
      data_entry_at += 16;
      entry += 8;
    }
  }
  layout.size = data_at;
  pe.SetDirectory(2, layout.root_rva, layout.size);
  return layout;
}

std::vector<uint8_t> Encode(const Block& block) {
  // Room for wLength, wValueLength and wType, filled in last, when the sizes are known.
  std::vector<uint8_t> bytes(6, 0);
  for (char16_t c : block.key + u'\0') {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  PadTo4(bytes);
  bytes.insert(bytes.end(), block.value.begin(), block.value.end());
  for (const Block& child : block.children) {
    // Padding goes before a child and not after it, so a block's wLength leaves out the gap to its
    // next sibling. A child encoded on its own stays aligned inside, because it starts on a
    // multiple of 4.
    PadTo4(bytes);
    const std::vector<uint8_t> encoded = Encode(child);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  }
  // Text counts in 16-bit characters with the terminator: Comments with its empty value gets
  // wValueLength 1 and wLength 26 (6 + 18 + 2).
  const size_t value_length = block.text ? block.value.size() / 2 : block.value.size();
  PutU16At(bytes, 0,
           block.length >= 0 ? static_cast<uint32_t>(block.length)
                             : static_cast<uint32_t>(bytes.size()));
  PutU16At(bytes, 2,
           block.value_length >= 0 ? static_cast<uint32_t>(block.value_length)
                                   : static_cast<uint32_t>(value_length));
  PutU16At(bytes, 4, block.text ? 1 : 0);
  return bytes;
}

std::vector<uint8_t> Text(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (char16_t c : text + u'\0') {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

std::vector<uint8_t> Dwords(const std::vector<uint32_t>& values) {
  std::vector<uint8_t> bytes;
  for (uint32_t v : values) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return bytes;
}

Block String(const std::u16string& key, const std::u16string& value) {
  return {key, true, Text(value), {}};
}

Block VersionInformation() {
  Block root{u"VS_VERSION_INFO",
             false,
             Dwords({0xFEEF04BD, 0x00010000, 0x00020001, 0x00040003, 0x00060005, 0x00080007, 0x3F,
                     0x22, 0x00040004, 3, 7, 0x01D9, 0x12345678}),
             {}};
  // The Translation bytes are little-endian pairs of language and code page: 04 08 B0 04 is 0x0804
  // and 0x04B0, which the first string table's key 080404B0 repeats.
  root.children.push_back(
      {u"VarFileInfo",
       true,
       {},
       {{u"Translation", false, {0x04, 0x08, 0xB0, 0x04, 0x09, 0x04, 0xE4, 0x04}, {}}}});
  root.children.push_back(
      {u"StringFileInfo",
       true,
       {},
       {{u"080404B0", true, {}, {String(u"CompanyName", u"公司"), String(u"Comments", u"")}},
        {u"040904E4", true, {}, {String(u"ProductName", u"Thing")}}}});
  return root;
}

std::vector<uint8_t> StringBlockData(const std::vector<std::u16string>& strings,
                                     const std::vector<int>& lengths) {
  std::vector<uint8_t> bytes;
  auto put = [&bytes](uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
  };
  for (size_t i = 0; i < strings.size(); ++i) {
    // An override changes the length word but not the characters written: "AB" with length 5
    // claims three characters more than it has.
    put(i < lengths.size() && lengths[i] >= 0 ? static_cast<uint32_t>(lengths[i])
                                              : static_cast<uint32_t>(strings[i].size()));
    for (char16_t c : strings[i]) put(c);
  }
  return bytes;
}

PeBuilder SharedResourceImage(const SharedTreeSpec& spec) {
  const uint32_t size = std::max<uint32_t>(spec.data_size, static_cast<uint32_t>(spec.data.size()));
  // Two types of three names take 32 + 2 * 40 = 112 bytes, which puts the data entry at 112 and
  // the shared name at 128.
  const uint32_t directories = 16 + 8 * spec.types + spec.types * (16 + 8 * spec.names);
  const uint32_t data_entry = directories;
  const uint32_t name = data_entry + 16;
  const uint32_t data = Align4(name + 2 + 2 * spec.shared_name_length);
  const uint32_t section = Align4(data + size);
  PeBuilder pe;
  pe.AddSection(".rsrc", section, 0x2000, section, 0x400);
  pe.Resize(0x400 + size_t{section});
  const uint32_t root = 0x400;
  pe.PutU16(root + 14, static_cast<uint16_t>(spec.types));
  for (uint32_t t = 0; t < spec.types; ++t) {
    const uint32_t directory = 16 + 8 * spec.types + t * (16 + 8 * spec.names);
    pe.PutU32(root + 16 + 8 * t, spec.type);
    pe.PutU32(root + 16 + 8 * t + 4, 0x80000000u | directory);
    const bool named = spec.shared_name_length > 0;
    pe.PutU16(root + directory + (named ? 12 : 14), static_cast<uint16_t>(spec.names));
    for (uint32_t n = 0; n < spec.names; ++n) {
      const uint32_t entry = root + directory + 16 + 8 * n;
      pe.PutU32(entry, named ? 0x80000000u | name : n + 1);
      pe.PutU32(entry + 4, data_entry);
    }
  }
  pe.PutU32(root + data_entry, 0x2000 + data);
  pe.PutU32(root + data_entry + 4, size);
  // Written even when the keys are numbers: the length is then 0, and `data` leaves room for it.
  pe.PutU16(root + name, static_cast<uint16_t>(spec.shared_name_length));
  for (uint32_t c = 0; c < spec.shared_name_length; ++c) pe.PutU16(root + name + 2 + 2 * c, 0x540D);
  if (!spec.data.empty()) pe.PutBytes(root + data, spec.data.data(), spec.data.size());
  pe.SetDirectory(2, 0x2000, section);
  return pe;
}

PeBuilder ResourceImage(const std::vector<ResourceSpec>& resources, uint32_t section_size) {
  PeBuilder pe;
  pe.AddSection(".rsrc", section_size, 0x2000, section_size, 0x400);
  pe.Resize(0x400 + size_t{section_size});
  // A tree larger than `section_size` grows the file, while the section header keeps the size
  // given.
  LayoutResources(pe, 0, 0, resources);
  return pe;
}

}  // namespace orv::test
