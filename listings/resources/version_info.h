// The typed reader of a VERSION resource: VS_FIXEDFILEINFO, and the blocks that follow
// it, walked by their wLength: each StringFileInfo table's strings and VarFileInfo's
// translations, in the order the file holds them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orv {

// wLength is 16 bits: the root block, and so all of the information, fits in this.
inline constexpr size_t kMaxVersionSize = 0xFFFF;

struct FixedFileInfo {
  uint32_t file_version_ms = 0, file_version_ls = 0;
  uint32_t product_version_ms = 0, product_version_ls = 0;
  uint32_t flags_mask = 0, flags = 0;
  uint32_t os = 0, type = 0, subtype = 0;
  uint32_t date_ms = 0, date_ls = 0;
};

// A string of a StringFileInfo table, or a language and code page of a VarFileInfo var.
struct VersionItem {
  bool translation = false;
  std::u16string block;  // the table's key ("080404B0"), or the var's ("Translation")
  std::u16string key;    // the string's key
  std::u16string value;  // the string's value
  uint16_t language = 0;
  uint16_t code_page = 0;
};

struct VersionInfo {
  bool has_fixed = false;  // the root's value is a VS_FIXEDFILEINFO with its signature
  FixedFileInfo fixed;
  std::vector<VersionItem> items;
  // kNoticeVersionBlockCut: a block of wLength 0 ended its parent's walk, or one ran
  // past its parent and was cut to it; kNoticeVersionValueCut: a value ran past its block.
  uint32_t notices = 0;
};

VersionInfo ReadVersionInfo(const std::vector<uint8_t>& data);

// The fixed information as the version table shows it: key and value, FileVersion to
// FileDate, with the names of the flags, the OS, the type and the subtype.
std::array<std::pair<const char16_t*, std::u16string>, 8> FixedFileInfoFields(
    const FixedFileInfo& fixed);

// Each row of block, key and value of the information, as the version table shows them,
// to `each` (const std::u16string& block, std::u16string_view key,
// const std::u16string& value) -> bool; false when `each` ended it.
template <typename Each>
bool VersionRows(const VersionInfo& info, Each&& each);

// The cells of an item: its block ("StringFileInfo 080404B0" or "VarFileInfo"), and its
// value (a translation's language with its name, and its code page).
std::u16string VersionItemBlock(const VersionItem& item);
std::u16string VersionItemValue(const VersionItem& item);

template <typename Each>
bool VersionRows(const VersionInfo& info, Each&& each) {
  if (info.has_fixed) {
    const std::u16string block = u"VS_FIXEDFILEINFO";
    for (const auto& [key, value] : FixedFileInfoFields(info.fixed)) {
      if (!each(block, key, value)) return false;
    }
  }
  // A table's strings come together: its block's text is made once for them.
  std::u16string block;
  const std::u16string* block_of = nullptr;
  for (const VersionItem& item : info.items) {
    if (block_of == nullptr || item.translation || *block_of != item.block) {
      block = VersionItemBlock(item);
      block_of = item.translation ? nullptr : &item.block;
    }
    if (!(item.translation ? each(block, item.key, VersionItemValue(item))
                           : each(block, item.key, item.value)))
      return false;
  }
  return true;
}

}  // namespace orv
