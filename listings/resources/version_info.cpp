#include "listings/resources/version_info.h"

#include <algorithm>

#include "image/pe_format.h"
#include "image/text.h"
#include "listings/format_notice.h"
#include "listings/resources/resource_tree.h"
#include "listings/value_names.h"

namespace orv {

namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr size_t kFixedSize = 52;   // VS_FIXEDFILEINFO
constexpr size_t kBlockHeader = 6;  // wLength, wValueLength, wType

constexpr ValueName kFileFlags[] = {
    {0x01, u"VS_FF_DEBUG"},        {0x02, u"VS_FF_PRERELEASE"},   {0x04, u"VS_FF_PATCHED"},
    {0x08, u"VS_FF_PRIVATEBUILD"}, {0x10, u"VS_FF_INFOINFERRED"}, {0x20, u"VS_FF_SPECIALBUILD"},
};
constexpr ValueName kFileOs[] = {
    {0x00000000, u"VOS_UNKNOWN"},
    {0x00000001, u"VOS__WINDOWS16"},
    {0x00000002, u"VOS__PM16"},
    {0x00000003, u"VOS__PM32"},
    {0x00000004, u"VOS__WINDOWS32"},
    {0x00010000, u"VOS_DOS"},
    {0x00010001, u"VOS_DOS_WINDOWS16"},
    {0x00010004, u"VOS_DOS_WINDOWS32"},
    {0x00020000, u"VOS_OS216"},
    {0x00020002, u"VOS_OS216_PM16"},
    {0x00030000, u"VOS_OS232"},
    {0x00030003, u"VOS_OS232_PM32"},
    {0x00040000, u"VOS_NT"},
    {0x00040004, u"VOS_NT_WINDOWS32"},
};
constexpr ValueName kFileTypes[] = {
    {0, u"VFT_UNKNOWN"}, {1, u"VFT_APP"}, {2, u"VFT_DLL"},        {3, u"VFT_DRV"},
    {4, u"VFT_FONT"},    {5, u"VFT_VXD"}, {7, u"VFT_STATIC_LIB"},
};
constexpr ValueName kDriverSubtypes[] = {
    {1, u"VFT2_DRV_PRINTER"},
    {2, u"VFT2_DRV_KEYBOARD"},
    {3, u"VFT2_DRV_LANGUAGE"},
    {4, u"VFT2_DRV_DISPLAY"},
    {5, u"VFT2_DRV_MOUSE"},
    {6, u"VFT2_DRV_NETWORK"},
    {7, u"VFT2_DRV_SYSTEM"},
    {8, u"VFT2_DRV_INSTALLABLE"},
    {9, u"VFT2_DRV_SOUND"},
    {10, u"VFT2_DRV_COMM"},
    {12, u"VFT2_DRV_VERSIONED_PRINTER"},
};
constexpr ValueName kFontSubtypes[] = {
    {1, u"VFT2_FONT_RASTER"}, {2, u"VFT2_FONT_VECTOR"}, {3, u"VFT2_FONT_TRUETYPE"}};

// "00040004 VOS_NT_WINDOWS32": the value, then its name when the table has one.
template <size_t N>
std::u16string NamedValue(uint32_t value, const ValueName (&names)[N]) {
  const char16_t* name = NameIn(names, value);
  return name != nullptr ? Hex8(value) + u' ' + name : Hex8(value);
}

std::u16string FlagsText(uint32_t flags) {
  std::u16string text = Hex8(flags);
  const char16_t* separator = u" ";
  for (const ValueName& n : kFileFlags) {
    if ((flags & n.value) == 0) continue;
    text += separator;
    text += n.name;
    separator = u" | ";
  }
  return text;
}

std::u16string VersionText(uint32_t high, uint32_t low) {
  return Decimal(high >> 16) + u'.' + Decimal(high & 0xFFFF) + u'.' + Decimal(low >> 16) + u'.' +
         Decimal(low & 0xFFFF);
}

size_t Align4(size_t at) {
  return (at + 3) & ~size_t{3};
}

// One block of the information, its parts as offsets into the bytes, cut to its parent.
struct Block {
  size_t end = 0;
  bool text = false;
  std::u16string key;
  size_t value = 0;
  size_t value_end = 0;
  size_t children = 0;
};

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& data) : bytes_(data) {}

  VersionInfo Read() {
    Block root;
    if (!ReadBlock(0, bytes_.size(), root)) return std::move(info_);
    if (root.value_end - root.value >= kFixedSize && U32(root.value) == kFixedSignature)
      Fixed(root.value);
    Children(root, [this](const Block& block) {
      if (block.key == u"StringFileInfo") StringTables(block);
      if (block.key == u"VarFileInfo") Translations(block);
    });
    return std::move(info_);
  }

 private:
  uint32_t U16(size_t at) const { return LoadU16(&bytes_[at]); }
  uint32_t U32(size_t at) const { return LoadU32(&bytes_[at]); }

  // The block at `at` inside its parent, which ends at `parent_end`; false when there is
  // none: the parent ends there, or the block's wLength is 0.
  bool ReadBlock(size_t at, size_t parent_end, Block& block) {
    if (at + kBlockHeader > parent_end) return false;
    const size_t length = U16(at);
    if (length == 0) {
      info_.notices |= kNoticeVersionBlockCut;
      return false;
    }
    block.end = at + length;
    if (block.end > parent_end) {
      info_.notices |= kNoticeVersionBlockCut;
      block.end = parent_end;
    }
    block.text = U16(at + 4) == 1;
    block.key.clear();
    size_t c = at + kBlockHeader;
    for (; c + 2 <= block.end && U16(c) != 0; c += 2) block.key += static_cast<char16_t>(U16(c));
    block.value = std::min(Align4(c + 2), block.end);
    const size_t value_length = U16(at + 2) * (block.text ? size_t{2} : size_t{1});
    block.value_end = block.value + value_length;
    if (block.value_end > block.end) {
      info_.notices |= kNoticeVersionValueCut;
      block.value_end = block.end;
    }
    block.children = std::min(Align4(block.value_end), block.end);
    return true;
  }

  // Each child of `parent` in turn, walked by wLength.
  template <typename Each>
  void Children(const Block& parent, Each&& each) {
    Block child;
    for (size_t at = parent.children; ReadBlock(at, parent.end, child); at = Align4(child.end))
      each(child);
  }

  void Fixed(size_t at) {
    info_.has_fixed = true;
    FixedFileInfo& f = info_.fixed;
    f.file_version_ms = U32(at + 8);
    f.file_version_ls = U32(at + 12);
    f.product_version_ms = U32(at + 16);
    f.product_version_ls = U32(at + 20);
    f.flags_mask = U32(at + 24);
    f.flags = U32(at + 28);
    f.os = U32(at + 32);
    f.type = U32(at + 36);
    f.subtype = U32(at + 40);
    f.date_ms = U32(at + 44);
    f.date_ls = U32(at + 48);
  }

  void StringTables(const Block& info) {
    Children(info, [this](const Block& table) {
      Children(table, [&](const Block& string) {
        VersionItem item;
        item.block = table.key;
        item.key = string.key;
        for (size_t c = string.value; c + 2 <= string.value_end && U16(c) != 0; c += 2)
          item.value += static_cast<char16_t>(U16(c));
        info_.items.push_back(std::move(item));
      });
    });
  }

  void Translations(const Block& info) {
    Children(info, [this](const Block& var) {
      for (size_t at = var.value; at + 4 <= var.value_end; at += 4) {
        VersionItem item;
        item.translation = true;
        item.key = var.key;
        item.language = static_cast<uint16_t>(U16(at));
        item.code_page = static_cast<uint16_t>(U16(at + 2));
        info_.items.push_back(std::move(item));
      }
    });
  }

  const std::vector<uint8_t>& bytes_;
  VersionInfo info_;
};

}  // namespace

VersionInfo ReadVersionInfo(const std::vector<uint8_t>& data) {
  return Reader(data).Read();
}

std::array<std::pair<const char16_t*, std::u16string>, 8> FixedFileInfoFields(
    const FixedFileInfo& f) {
  return {{
      {u"FileVersion", VersionText(f.file_version_ms, f.file_version_ls)},
      {u"ProductVersion", VersionText(f.product_version_ms, f.product_version_ls)},
      {u"FileFlagsMask", Hex8(f.flags_mask)},
      {u"FileFlags", FlagsText(f.flags)},
      {u"FileOS", NamedValue(f.os, kFileOs)},
      {u"FileType", NamedValue(f.type, kFileTypes)},
      {u"FileSubtype", f.type == 3   ? NamedValue(f.subtype, kDriverSubtypes)
                       : f.type == 4 ? NamedValue(f.subtype, kFontSubtypes)
                                     : Hex8(f.subtype)},
      {u"FileDate", Hex8(f.date_ms) + Hex8(f.date_ls)},
  }};
}

std::u16string VersionItemBlock(const VersionItem& item) {
  // "080404B0": the language and the code page of the table's strings.
  return item.translation ? u"VarFileInfo" : u"StringFileInfo " + item.block;
}

std::u16string VersionItemValue(const VersionItem& item) {
  if (!item.translation) return item.value;
  // The language with its name, and the code page.
  return ResourceLanguageText(item.language) + u' ' + Hex4(item.code_page);
}

}  // namespace orv
