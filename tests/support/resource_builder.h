// Lays out a resource tree in a section of a PeBuilder image, as a resource compiler
// does: the root, the type directories, the name directories, the data entries, the
// names, then the data. Tests then damage the bytes where the layout says they lie.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/pe_builder.h"

namespace orv::test {

// A number, or a name when `name` is not empty.
struct ResourceKeySpec {
  ResourceKeySpec(uint32_t number = 0) : id(number) {}   // NOLINT: a number reads as a key
  ResourceKeySpec(const char16_t* text) : name(text) {}  // NOLINT: so does a name
  uint32_t id = 0;
  std::u16string name;
};

struct ResourceSpec {
  ResourceKeySpec type;
  ResourceKeySpec name;
  uint16_t language = 0;
  std::vector<uint8_t> data;
  uint32_t code_page = 0;
};

// File offsets of what LayoutResources wrote.
struct ResourceLayout {
  uint32_t root_rva = 0;
  uint32_t root_offset = 0;
  uint32_t size = 0;  // of the whole tree with its data: the directory entry's Size
  // Every directory in the order written (root first), and where its entries start.
  std::vector<uint32_t> directories;
  // The data entry and the data of each spec, in the order given.
  std::vector<uint32_t> data_entries;
  std::vector<uint32_t> data;
};

// Writes the tree at `offset_in_section` of `section` and points data directory entry 2
// at it. Keys are sorted as the loader searches them: names first, then numbers.
ResourceLayout LayoutResources(PeBuilder& pe, size_t section, uint32_t offset_in_section,
                               const std::vector<ResourceSpec>& resources);

// A tree whose entries all share what they point to, as a hostile file lays it out:
// `types` root entries of type `type`, each the directory of `names` entries, numbered
// from 1 or all naming one name of `shared_name_length` characters, each of which points
// straight at the one data entry (there is no language level): `data`, then zeros up to
// `data_size` bytes. The image is PE32, its one section .rsrc at RVA 0x2000 and file
// offset 0x400, and holds all of it.
struct SharedTreeSpec {
  uint32_t type = 10;
  uint32_t types = 1;
  uint32_t names = 1;
  uint32_t shared_name_length = 0;  // 0: the names are numbers
  std::vector<uint8_t> data;
  uint32_t data_size = 0;  // the data entry's Size; at least data.size()
};
PeBuilder SharedResourceImage(const SharedTreeSpec& spec);

// One block of version information: its key, its value (characters for text, bytes else)
// and its children. `value_length` overrides the wValueLength written, `length` the wLength.
struct Block {
  std::u16string key;
  bool text = true;
  std::vector<uint8_t> value;
  std::vector<Block> children;
  int value_length = -1;
  int length = -1;
};
// The block's bytes, its children each aligned to 4 bytes.
std::vector<uint8_t> Encode(const Block& block);
// A text value with its terminating zero; double words, little-endian.
std::vector<uint8_t> Text(const std::u16string& text);
std::vector<uint8_t> Dwords(const std::vector<uint32_t>& values);
Block String(const std::u16string& key, const std::u16string& value);
// A driver's fixed information, then VarFileInfo (0804 and 0409) before StringFileInfo,
// with two tables: 080404B0 (CompanyName 公司, Comments empty) and 040904E4 (ProductName
// Thing).
Block VersionInformation();

// A STRING resource's data: each string a 16-bit length and its characters; `lengths`
// overrides the length written for a string (-1: its own).
std::vector<uint8_t> StringBlockData(const std::vector<std::u16string>& strings,
                                     const std::vector<int>& lengths = {});

// A PE32 image whose one section, .rsrc, at RVA 0x2000 and file offset 0x400, holds
// `section_size` bytes with the tree of `resources` at its start.
PeBuilder ResourceImage(const std::vector<ResourceSpec>& resources, uint32_t section_size = 0x1000);

}  // namespace orv::test
