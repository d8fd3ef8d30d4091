/*
 * Lists the CLR header of a .NET image, then the metadata root it points to, then the stream
 * headers behind that root. ListClr reads the header into one buffer, emits its fields, and uses
 * the MetaData address to call ReadRoot, whose result decides which metadata rows appear and
 * whether streams are walked. DotNetText follows the same path for a short label and emits no
 * rows. Addresses are RVAs read through the mapped reader; file offsets are computed for display
 * and to test that an address maps.
 */
#include "listings/directories/clr_listing.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "image/pe_format.h"
#include "image/text.h"
#include "listings/directories/directory_span.h"
#include "listings/value_names.h"

namespace orv {

const std::array<ColumnSpec, 3> kClrColumns = {{
    {u"字段", 250, 38},
    {u"值", 130, 10},
    {u"含义", 300, 0},
}};

namespace {

// Reaches the end of the last directory listed: the seventh starts at 64 and takes 8 bytes.
constexpr uint32_t kHeaderSize = 72;
// The bytes "BSJB" read as a little-endian number.
constexpr uint32_t kBsjb = 0x424A5342;
constexpr uint32_t kNativeEntryPoint = 0x10;
// A version string longer than this is cut: the runtimes' are a dozen characters.
constexpr uint32_t kMaxVersion = 255;
// A stream name holds at most 32 bytes with its terminator.
constexpr uint32_t kMaxStreamName = 32;

struct Row {
  std::u16string field, value, meaning;
};

// The metadata root's version string, within its Length and the metadata's Size.
std::u16string ReadVersion(FileReader& file, uint64_t at, uint32_t length) {
  uint8_t bytes[kMaxVersion] = {};
  // The cap keeps the read inside the buffer whatever Length claims; a zero byte ends the text
  // earlier.
  const size_t got = file.ReadAt(at, bytes, std::min(length, kMaxVersion));
  size_t end = 0;
  while (end < got && bytes[end] != 0) ++end;
  return WidenBytes(bytes, end);
}

// Can be partly filled. A zero signature may mean that nothing was read, a wrong one is kept so it
// can be shown, and a BSJB signature with `valid` false means the version was tried but Flags and
// Streams could not be reached.
struct Root {
  bool valid = false;
  uint32_t signature = 0;
  uint16_t major = 0, minor = 0, flags = 0, streams = 0;
  uint32_t reserved = 0, length = 0;
  std::u16string version;
  uint64_t streams_at = 0;  // the first stream header's RVA
};

// The root at `rva`, read where the loader maps it.
Root ReadRoot(MappedReader& mapped, uint32_t rva, uint32_t size) {
  Root root;
  uint8_t b[16] = {};
  if (size < 16 || mapped.ReadAt(rva, b, sizeof b) != sizeof b) return root;
  root.signature = LoadU32(b);
  root.major = LoadU16(b + 4);
  root.minor = LoadU16(b + 6);
  root.reserved = LoadU32(b + 8);
  root.length = LoadU32(b + 12);
  if (root.signature != kBsjb) return root;
  // The size check above keeps this subtraction from wrapping. Only the read is clamped;
  // root.length stays as stored, because the position of Flags depends on it.
  const uint32_t length = std::min(root.length, size - 16);
  root.version = ReadVersion(mapped, uint64_t{rva} + 16, length);
  // The string is padded to 4 bytes; Flags and Streams follow it.
  const uint64_t after = uint64_t{rva} + 16 + ((uint64_t{root.length} + 3) & ~uint64_t{3});
  uint8_t tail[4] = {};
  // With Length 12, Flags lies at root + 28, Streams at + 30 and the first stream header at + 32.
  // The sums are 64-bit, so a huge Length fails this test instead of wrapping to a low address.
  if (after + 4 > uint64_t{rva} + size || mapped.ReadAt(after, tail, 4) != 4) return root;
  root.flags = LoadU16(tail);
  root.streams = LoadU16(tail + 2);
  root.streams_at = after + 4;
  root.valid = true;
  return root;
}

std::u16string DirectoryMeaning(ImageContext& image, uint32_t rva) {
  return rva != 0 ? image.Map().DescribeLocation(rva) : u"";
}

}  // namespace

// Names come in table order, and bits without a name are gathered into one hex number at the end:
// 0x21 gives "ILONLY | 0x00000020". Zero gives empty text.
std::u16string ClrFlagsText(uint32_t flags) {
  static constexpr ValueName kNames[] = {
      {0x1, u"ILONLY"},
      {0x2, u"32BITREQUIRED"},
      {0x4, u"IL_LIBRARY"},
      {0x8, u"STRONGNAMESIGNED"},
      {0x10, u"NATIVE_ENTRYPOINT"},
      {0x10000, u"TRACKDEBUGDATA"},
      {0x20000, u"32BITPREFERRED"},
  };
  std::u16string text;
  uint32_t unnamed = flags;
  for (const ValueName& named : kNames) {
    if ((flags & named.value) == 0) continue;
    unnamed &= ~named.value;
    if (!text.empty()) text += u" | ";
    text += named.name;
  }
  if (unnamed != 0) text += (text.empty() ? u"0x" : u" | 0x") + Hex8(unnamed);
  return text;
}

std::u16string DotNetText(ImageContext& image) {
  // An entry 14 alone is no proof: it takes a metadata root with its signature.
  const std::optional<IMAGE_DATA_DIRECTORY> entry = image.Directory(kDirectoryComDescriptor);
  if (!entry) return {};
  if (!image.Map().RvaToOffset(entry->VirtualAddress).found) return {};
  uint8_t b[16] = {};
  image.Mapped().ReadAt(entry->VirtualAddress, b, sizeof b);
  const uint32_t metadata = LoadU32(b + 8);
  if (!image.Map().RvaToOffset(metadata).found) return {};
  const Root root = ReadRoot(image.Mapped(), metadata, LoadU32(b + 12));
  // Tests the signature and not `valid`: the version is usable even when Flags and Streams lie out
  // of reach.
  if (root.signature != kBsjb) return {};
  return root.version.empty() ? u".NET" : u".NET " + root.version;
}

ListingResult ListClr(ImageContext& image, RowSink& sink) {
  ListingResult result;
  FailureCount failures;
  const DirectorySpan span = FindDirectorySpan(image, kDirectoryComDescriptor, failures);
  result.present = span.present;
  // A directory that exists but whose address was not found is still reported as present, without
  // rows.
  if (!span.present || !span.found) {
    result.failed_translations = failures.Total();
    return result;
  }
  // Zeroed first, so fields that a short read does not reach show as 0. The cb field is displayed
  // but does not bound the read.
  uint8_t h[kHeaderSize] = {};
  image.Mapped().ReadAt(span.rva, h, sizeof h);
  const uint32_t flags = LoadU32(h + 16);
  std::vector<Row> rows = {
      {u"cb", Hex8(LoadU32(h)), {}},
      {u"MajorRuntimeVersion", Hex4(LoadU16(h + 4)),
       Decimal(uint32_t{LoadU16(h + 4)}) + u"." + Decimal(uint32_t{LoadU16(h + 6)})},
      {u"MinorRuntimeVersion", Hex4(LoadU16(h + 6)), {}},
  };
  static constexpr const char16_t* kDirectories[] = {
      u"MetaData",           u"Resources",    u"StrongNameSignature",
      u"CodeManagerTable",   u"VTableFixups", u"ExportAddressTableJumps",
      u"ManagedNativeHeader"};
  for (size_t i = 0; i < std::size(kDirectories); ++i) {
    // MetaData at 8; then Flags and the entry point; the other six from 24.
    const uint32_t at = i == 0 ? 8 : static_cast<uint32_t>(24 + 8 * (i - 1));
    const uint32_t rva = LoadU32(h + at), size = LoadU32(h + at + 4);
    const std::u16string name = kDirectories[i];
    rows.push_back({name + u".VirtualAddress", Hex8(rva), DirectoryMeaning(image, rva)});
    rows.push_back({name + u".Size", Hex8(size), {}});
    // Flags (16) and the entry point (20) sit between MetaData and Resources in the header, so
    // their rows are added during the first pass to keep header order.
    if (i == 0) {
      rows.push_back({u"Flags", Hex8(flags), ClrFlagsText(flags)});
      const uint32_t entry = LoadU32(h + 20);
      // One field with two readings: the flag makes it an RVA that can be located, otherwise it is
      // a token and gets no location.
      if ((flags & kNativeEntryPoint) != 0) {
        rows.push_back({u"EntryPointRVA", Hex8(entry), DirectoryMeaning(image, entry)});
      } else {
        rows.push_back({u"EntryPointToken", Hex8(entry), {}});
      }
    }
  }
  for (const Row& row : rows) {
    if (!failures.Emit(sink, std::array<CellView, 3>{row.field, row.value, row.meaning}, result)) {
      // Each way out after this point must store the total too, or the failures counted so far are
      // lost.
      result.failed_translations = failures.Total();
      return result;
    }
  }
  // The metadata root.
  const uint32_t metadata_rva = LoadU32(h + 8), metadata_size = LoadU32(h + 12);
  // The vector is reused; without clearing it the header rows would be emitted a second time.
  rows.clear();
  if (metadata_rva != 0) {
    const uint32_t root_offset = failures.TakeNow(image.Map().RvaToOffset(metadata_rva));
    // Offset 0 is taken as no mapping. The empty Root then has signature 0 and falls into the row
    // that says it is not BSJB.
    const Root root =
        root_offset != 0 ? ReadRoot(image.Mapped(), metadata_rva, metadata_size) : Root{};
    if (root.signature != kBsjb) {
      rows.push_back({u"Metadata.Signature", Hex8(root.signature), u"不是 BSJB：元数据无法读取"});
    } else {
      rows.push_back({u"Metadata.Signature", Hex8(root.signature), u"BSJB"});
      rows.push_back({u"Metadata.MajorVersion", Hex4(root.major),
                      Decimal(uint32_t{root.major}) + u"." + Decimal(uint32_t{root.minor})});
      rows.push_back({u"Metadata.MinorVersion", Hex4(root.minor), {}});
      rows.push_back({u"Metadata.Reserved", Hex8(root.reserved), {}});
      rows.push_back({u"Metadata.Length", Hex8(root.length), {}});
      rows.push_back({u"Metadata.Version", root.version, {}});
      if (root.valid) {
        rows.push_back({u"Metadata.Flags", Hex4(root.flags), {}});
        rows.push_back({u"Metadata.Streams", Hex4(root.streams), Decimal(uint32_t{root.streams})});
      }
    }
    for (const Row& row : rows) {
      if (!failures.Emit(sink, std::array<CellView, 3>{row.field, row.value, row.meaning},
                         result)) {
        result.failed_translations = failures.Total();
        return result;
      }
    }
    // Each stream header: Offset, Size and a name of up to 32 bytes padded to 4, all within
    // the metadata's Size, read by RVA as the root is.
    const uint64_t end = uint64_t{metadata_rva} + metadata_size;
    uint64_t at = root.streams_at;
    // The strict comparison demands at least one name byte after the 8 fixed ones. An invalid root
    // skips the loop, since its streams_at was never set.
    for (uint32_t i = 0; root.valid && i < root.streams && at + 8 < end; ++i) {
      uint8_t s[8 + kMaxStreamName] = {};
      const size_t got =
          image.Mapped().ReadAt(at, s, static_cast<size_t>(std::min<uint64_t>(sizeof s, end - at)));
      if (got <= 8) break;
      size_t length = 0;
      while (8 + length < got && s[8 + length] != 0) ++length;
      const uint32_t offset = LoadU32(s), size = LoadU32(s + 4);
      // A stream's Offset counts from the metadata root, so its file position is the root's file
      // offset plus it: 0x400 and 0x6C give 0x46C.
      const std::u16string field = u"Stream " + WidenBytes(s + 8, length), value = Hex8(offset),
                           meaning = u"Size " + Hex8(size) + u"，文件偏移 " +
                                     Hex8(static_cast<uint32_t>(root_offset + uint64_t{offset}));
      if (!failures.Emit(sink, std::array<CellView, 3>{field, value, meaning}, result)) break;
      // No terminator within the 32 bytes: where the next header starts is unknown.
      if (8 + length == got) break;
      // The name's terminator counts before rounding up to 4: "#~" takes 4 bytes and moves on by
      // 12, while "#Strings" takes 12 and moves on by 20.
      at += 8 + ((length + 1 + 3) & ~size_t{3});
    }
  }
  result.failed_translations = failures.Total();
  return result;
}

}  // namespace orv
