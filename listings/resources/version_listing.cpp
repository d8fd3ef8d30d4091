#include "listings/resources/version_listing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "image/pe_format.h"
#include "image/text.h"
#include "listings/format_notice.h"
#include "listings/resources/resource_tree.h"
#include "listings/value_names.h"

namespace orv {

const std::array<ColumnSpec, 4> kVersionColumns = {{
    {u"资源", 90, 10},
    {u"块", 190, 24},
    {u"键", 130, 16},
    {u"值", 260, 0},
}};

namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr size_t kFixedSize = 52;   // VS_FIXEDFILEINFO
constexpr size_t kBlockHeader = 6;  // wLength, wValueLength, wType
// wLength is 16 bits: the root block, and so all of the information, fits in this.
constexpr size_t kMaxVersionSize = 0xFFFF;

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

class VersionRows final : public ResourceRowVisitor {
 public:
  using ResourceRowVisitor::ResourceRowVisitor;

  bool Entry(const ResourceEntry& entry) override {
    if (entry.keys[0] == nullptr || !entry.keys[0]->Is(kResourceVersion)) return true;
    resource_ = ResourcePathText(entry);
    ReadData(entry, kMaxVersionSize);
    Block root;
    if (!Read(0, bytes_.size(), root)) return true;
    if (root.value_end - root.value >= kFixedSize && U32(root.value) == kFixedSignature &&
        !Fixed(root.value))
      return false;
    return Children(root, [this](const Block& block) {
      if (block.key == u"StringFileInfo") return StringTables(block);
      if (block.key == u"VarFileInfo") return Translations(block);
      return true;
    });
  }

  uint32_t U16(size_t at) const { return LoadU16(&bytes_[at]); }
  uint32_t U32(size_t at) const { return LoadU32(&bytes_[at]); }

  // The block at `at` inside its parent, which ends at `parent_end`; false when there is
  // none: the parent ends there, or the block's wLength is 0.
  bool Read(size_t at, size_t parent_end, Block& block) {
    if (at + kBlockHeader > parent_end) return false;
    const size_t length = U16(at);
    if (length == 0) {
      rows_.notices |= kNoticeVersionBlockCut;
      return false;
    }
    block.end = at + length;
    if (block.end > parent_end) {
      rows_.notices |= kNoticeVersionBlockCut;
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
      rows_.notices |= kNoticeVersionValueCut;
      block.value_end = block.end;
    }
    block.children = std::min(Align4(block.value_end), block.end);
    return true;
  }

  // Each child of `parent` in turn, walked by wLength; false when `each` ended the listing.
  template <typename Each>
  bool Children(const Block& parent, Each&& each) {
    Block child;
    for (size_t at = parent.children; Read(at, parent.end, child); at = Align4(child.end)) {
      if (!each(child)) return false;
    }
    return true;
  }

  bool Fixed(size_t at) {
    const std::u16string block = u"VS_FIXEDFILEINFO";
    const struct {
      const char16_t* key;
      std::u16string value;
    } fields[] = {
        {u"FileVersion", VersionText(U32(at + 8), U32(at + 12))},
        {u"ProductVersion", VersionText(U32(at + 16), U32(at + 20))},
        {u"FileFlagsMask", Hex8(U32(at + 24))},
        {u"FileFlags", FlagsText(U32(at + 28))},
        {u"FileOS", NamedValue(U32(at + 32), kFileOs)},
        {u"FileType", NamedValue(U32(at + 36), kFileTypes)},
        {u"FileSubtype", U32(at + 36) == 3   ? NamedValue(U32(at + 40), kDriverSubtypes)
                         : U32(at + 36) == 4 ? NamedValue(U32(at + 40), kFontSubtypes)
                                             : Hex8(U32(at + 40))},
        {u"FileDate", Hex8(U32(at + 44)) + Hex8(U32(at + 48))},
    };
    for (const auto& field : fields) {
      if (!Emit(block, field.key, field.value)) return false;
    }
    return true;
  }

  bool StringTables(const Block& info) {
    return Children(info, [this](const Block& table) {
      // "080404B0": the language and the code page of the table's strings.
      std::u16string block = u"StringFileInfo " + table.key;
      return Children(table, [&](const Block& string) {
        std::u16string value;
        for (size_t c = string.value; c + 2 <= string.value_end && U16(c) != 0; c += 2)
          value += static_cast<char16_t>(U16(c));
        return Emit(block, string.key, value);
      });
    });
  }

  bool Translations(const Block& info) {
    return Children(info, [this](const Block& var) {
      for (size_t at = var.value; at + 4 <= var.value_end; at += 4) {
        // The language with its name, and the code page.
        if (!Emit(u"VarFileInfo", var.key,
                  ResourceLanguageText(U16(at)) + u' ' + Hex4(U16(at + 2))))
          return false;
      }
      return true;
    });
  }

  bool Emit(const std::u16string& block, CellView key, const std::u16string& value) {
    return ResourceRowVisitor::Emit(std::array<CellView, 4>{resource_, block, key, value});
  }

  std::u16string resource_;
};

}  // namespace

ListingResult ListVersionInfo(ImageContext& image, RowSink& sink) {
  return ListResourceRows<VersionRows>(image, sink);
}

}  // namespace orv
