#include "listings/memory/file_comparison_listing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/module_memory.h"
#include "image/running_module.h"
#include "image/text.h"
#include "listings/byte_ranges.h"
#include "listings/directories/relocation_listing.h"
#include "listings/memory/export_names.h"
#include "listings/memory/loader_view.h"

namespace orv {

const std::array<ColumnSpec, 7> kFileComparisonColumns = {{
    {u"RVA", 70, 8},
    {u"长度", 65, 8},
    {u"区段", 60, 8},
    {u"类型", 70, 10},
    {u"说明", 210, 28},
    {u"内存", 200, 47},
    {u"文件", 200, 47},
}};

namespace {

// The stretch of both images compared at a time.
constexpr uint32_t kWindow = 64 * 1024;
// The bytes a row shows of a run in each image.
constexpr size_t kShownBytes = 16;
// Tables read from the file end at their zero entry, and at these bounds, so that a count
// of damaged data never makes the comparison read without end.
constexpr uint32_t kMaxDescriptors = 1u << 16;
constexpr uint32_t kMaxThunks = 1u << 20;

// HIGH, which adds the delta's high half; the widths of the others are the relocation
// listing's.
constexpr uint8_t kHigh = 1;
// The header's ImageBase, which the loader sets to the base it chose.
constexpr uint8_t kImageBaseField = 0xFF;

// A place that the loader writes when it moves the image.
struct Slot {
  uint32_t rva;
  uint8_t width;
  uint8_t type;
};

uint8_t WidthOf(uint8_t type, uint32_t pointer) {
  return static_cast<uint8_t>(type == kImageBaseField ? pointer : RelocationSlotWidth(type));
}

uint64_t LoadBytes(const uint8_t* bytes, size_t width) {
  uint64_t value = 0;
  for (size_t i = width; i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

void StoreBytes(uint64_t value, uint8_t* bytes, size_t width) {
  for (size_t i = 0; i < width; ++i, value >>= 8) bytes[i] = static_cast<uint8_t>(value);
}

// What the loader writes over `value` at a slot of `type`, moving the image by `delta` to
// `base`; each is cut to the slot's width when stored.
uint64_t Moved(uint8_t type, uint64_t value, uint64_t delta, uint64_t base) {
  switch (type) {
    case kHigh:
      return value + (delta >> 16);
    case kImageBaseField:
      return base;
    default:
      return value + delta;
  }
}

// The slots of the file's base relocations that the loader applies, and the header's
// ImageBase, by RVA.
std::vector<Slot> MovedSlots(ImageContext& file, uint32_t pointer) {
  std::vector<Slot> slots;
  ForEachRelocation(file, [&](uint32_t type, uint32_t rva) {
    const uint8_t width = WidthOf(static_cast<uint8_t>(type), pointer);
    if (width != 0 && type != kImageBaseField)
      slots.push_back({rva, width, static_cast<uint8_t>(type)});
    return true;
  });
  const uint32_t image_base_offset = pointer == 8 ? 24 : 28;
  slots.push_back({file.Dos().e_lfanew + kNtMagicOffset + image_base_offset,
                   static_cast<uint8_t>(pointer), kImageBaseField});
  std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.rva < b.rva; });
  return slots;
}

bool AllZero(const uint8_t* bytes, size_t size) {
  return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

// How many thunks the array at `rva` holds before its zero thunk.
uint32_t CountThunks(LoaderView& view, uint64_t rva, uint32_t pointer) {
  uint8_t thunk[8] = {};
  uint32_t count = 0;
  while (count < kMaxThunks && rva + uint64_t{count} * pointer < view.SizeOfImage()) {
    view.Read(rva + uint64_t{count} * pointer, thunk, pointer);
    if (AllZero(thunk, pointer)) break;
    ++count;
  }
  return count;
}

// The import address tables of the file: each descriptor's FirstThunk array (as long as
// its name table), each delay-load descriptor's, and data directory entry 12's range.
std::vector<ByteRange> ImportTables(ImageContext& file, LoaderView& view, uint32_t pointer) {
  std::vector<ByteRange> tables;
  if (const auto entry = file.Directory(kDirectoryImport)) {
    uint8_t d[kImportDescriptorSize];
    for (uint32_t i = 0; i < kMaxDescriptors; ++i) {
      view.Read(entry->VirtualAddress + uint64_t{i} * sizeof d, d, sizeof d);
      if (AllZero(d, sizeof d)) break;
      const uint32_t names = LoadU32(d), first = LoadU32(d + 16);
      const uint32_t count = CountThunks(view, names != 0 ? names : first, pointer);
      tables.push_back({first, first + uint64_t{count} * pointer});
    }
  }
  if (const auto entry = file.Directory(kDirectoryDelayImport)) {
    const auto low_base = static_cast<uint32_t>(file.Nt().ImageBase());
    uint8_t d[kDelayImportDescriptorSize];
    for (uint32_t i = 0; i < kMaxDescriptors; ++i) {
      view.Read(entry->VirtualAddress + uint64_t{i} * sizeof d, d, sizeof d);
      if (AllZero(d, sizeof d)) break;
      // The oldest linkers wrote VAs.
      const uint32_t shift = (LoadU32(d) & kDelayAttributeRva) != 0 ? 0 : low_base;
      const uint32_t table = LoadU32(d + 12) - shift, names = LoadU32(d + 16) - shift;
      tables.push_back({table, table + uint64_t{CountThunks(view, names, pointer)} * pointer});
    }
  }
  if (const auto entry = file.Directory(kDirectoryIat))
    tables.push_back({entry->VirtualAddress, uint64_t{entry->VirtualAddress} + entry->Size});
  // Entry 12 covers the descriptors' tables: one range where they meet.
  return MergeRanges(std::move(tables));
}

enum class Kind { kSame, kRelocated, kImport, kUnexplained, kUnreadable };

class Comparison {
 public:
  Comparison(ImageContext& memory, ImageContext& file, RunningModule& running, RowSink& sink,
             ListingResult& result)
      : memory_(memory),
        view_(file),
        running_(running),
        names_(running),
        sink_(sink),
        result_(result),
        pointer_(file.Format() == ImageFormat::kPe32Plus ? 8 : 4),
        machine_(file.Nt().FileHeader().Machine),
        base_(running.Module().base),
        delta_(base_ - file.Nt().ImageBase()),
        slots_(MovedSlots(file, pointer_)),
        imports_(ImportTables(file, view_, pointer_)) {}

  // Compares the images window by window; false when the sink stopped the listing or
  // the memory could no longer be read.
  bool Run() {
    const uint64_t size = memory_.File().Size();
    for (uint64_t at = 0; at < size; at += kWindow) {
      if (!Window(at, static_cast<uint32_t>(std::min<uint64_t>(kWindow, size - at)))) return false;
    }
    return Flush() && Total();
  }

 private:
  struct Open {
    Kind kind = Kind::kSame;
    uint64_t rva = 0, length = 0;
    uint64_t key = 0;  // an import run's slot, a relocated run's slot type
    std::vector<uint8_t> memory, file;
  };

  bool Window(uint64_t at, uint32_t length) {
    memory_bytes_.assign(length, 0);
    file_bytes_.assign(length, 0);
    ReadZeroFilled(memory_.File(), at, memory_bytes_.data(), length);
    if (memory_.File().ReadError().Failed()) return false;
    view_.Read(at, file_bytes_.data(), length);
    expected_ = file_bytes_;
    slot_at_.assign(length, -1);
    Expect(at, length);
    const std::set<uint32_t>& unreadable = running_.Memory().UnreadablePages();
    for (uint32_t i = 0; i < length; ++i) {
      const uint64_t rva = at + i;
      Kind kind = Kind::kSame;
      uint64_t key = 0;
      const uint8_t m = memory_bytes_[i], f = file_bytes_[i];
      const int32_t slot = slot_at_[i];
      if (!unreadable.empty() &&
          unreadable.count(static_cast<uint32_t>(rva - rva % kPageSize)) != 0) {
        kind = Kind::kUnreadable;
      } else if (slot >= 0 && window_slots_[static_cast<size_t>(slot)].moved) {
        kind = m != f ? Kind::kRelocated : Kind::kSame;
        key = window_slots_[static_cast<size_t>(slot)].type;
      } else if (const ByteRange* table = ImportTableOf(rva)) {
        // A slot of an import address table is one row, whole, when any byte of it differs.
        key = rva - (rva - table->start) % pointer_;
        if (key != import_slot_) {
          import_slot_ = key;
          import_differs_ = SlotDiffers(key);
        }
        kind = import_differs_ ? Kind::kImport : Kind::kSame;
      } else if (m != expected_[i] || m != f) {
        kind = Kind::kUnexplained;
      }
      if (!Add(kind, rva, key, m, f)) return false;
    }
    return true;
  }

  // The bytes the loader writes in the window, into expected_, and for each slot in it
  // whether memory holds just that.
  void Expect(uint64_t at, uint32_t length) {
    window_slots_.clear();
    // A slot that begins before the window may reach into it.
    auto first = std::lower_bound(slots_.begin(), slots_.end(), at > 8 ? at - 8 : 0,
                                  [](const Slot& s, uint64_t rva) { return s.rva < rva; });
    uint8_t file_slot[8], memory_slot[8], moved[8];
    for (auto s = first; s != slots_.end() && s->rva < at + length; ++s) {
      if (s->rva + uint64_t{s->width} <= at) continue;
      view_.Read(s->rva, file_slot, s->width);
      ReadZeroFilled(memory_.File(), s->rva, memory_slot, s->width);
      StoreBytes(Moved(s->type, LoadBytes(file_slot, s->width), delta_, base_), moved, s->width);
      // The loader may leave the header's ImageBase as the file has it.
      const bool kept =
          s->type == kImageBaseField && std::memcmp(memory_slot, file_slot, s->width) == 0;
      const auto index = static_cast<int32_t>(window_slots_.size());
      window_slots_.push_back({s->type, !kept && std::memcmp(memory_slot, moved, s->width) == 0});
      for (uint32_t i = 0; i < s->width; ++i) {
        const uint64_t rva = s->rva + i;
        if (rva < at || rva >= at + length) continue;
        const auto place = static_cast<size_t>(rva - at);
        if (!kept) expected_[place] = moved[i];
        slot_at_[place] = index;
      }
    }
  }

  bool SlotDiffers(uint64_t slot) {
    uint8_t memory[8] = {}, file[8] = {};
    ReadZeroFilled(memory_.File(), slot, memory, pointer_);
    view_.Read(slot, file, pointer_);
    return std::memcmp(memory, file, pointer_) != 0;
  }

  const ByteRange* ImportTableOf(uint64_t rva) const {
    auto after =
        std::upper_bound(imports_.begin(), imports_.end(), rva,
                         [](uint64_t value, const ByteRange& r) { return value < r.start; });
    if (after == imports_.begin() || rva >= (after - 1)->end) return nullptr;
    return &*(after - 1);
  }

  bool Add(Kind kind, uint64_t rva, uint64_t key, uint8_t m, uint8_t f) {
    const bool goes_on = open_.kind == kind && open_.rva + open_.length == rva &&
                         (kind != Kind::kImport || open_.key == key);
    if (!goes_on) {
      if (!Flush()) return false;
      open_ = Open{kind, rva, 0, key, {}, {}};
    }
    if (kind == Kind::kSame) return true;
    ++open_.length;
    if (open_.memory.size() < kShownBytes) {
      open_.memory.push_back(m);
      open_.file.push_back(f);
    }
    return true;
  }

  std::u16string BytesText(const std::vector<uint8_t>& bytes) const {
    std::u16string text = HexBytes(bytes.data(), bytes.size(), u' ');
    if (open_.length > bytes.size()) text += u" ...";
    return text;
  }

  bool Flush() {
    if (open_.kind == Kind::kSame || open_.length == 0) return true;
    const char16_t* kind = kUnexplainedText;
    std::u16string detail;
    switch (open_.kind) {
      case Kind::kRelocated:
        kind = kRelocatedText;
        detail = open_.key == kImageBaseField
                     ? u"ImageBase"
                     : RelocationTypeName(static_cast<uint32_t>(open_.key), machine_);
        ++relocated_;
        break;
      case Kind::kImport: {
        kind = kImportSlotText;
        uint8_t value[8] = {};
        ReadZeroFilled(memory_.File(), open_.key, value, pointer_);
        detail = names_.Describe(LoadBytes(value, pointer_));
        ++imports_rows_;
        break;
      }
      case Kind::kUnreadable:
        kind = kUnreadableText;
        ++unreadable_;
        break;
      default:
        ++unexplained_;
        break;
    }
    total_bytes_ += open_.length;
    const HexText rva = Hex8Text(static_cast<uint32_t>(open_.rva)),
                  length = Hex8Text(static_cast<uint32_t>(open_.length));
    const std::u16string section = memory_.Map().DescribeLocation(static_cast<uint32_t>(open_.rva));
    const std::u16string memory = open_.kind == Kind::kUnreadable ? u"" : BytesText(open_.memory),
                         file = BytesText(open_.file);
    open_ = Open{};
    return failures_.Emit(
        sink_, std::array<CellView, 7>{rva, length, section, kind, detail, memory, file}, result_);
  }

  bool Total() {
    const std::u16string counts = std::u16string(kRelocatedText) + u" " + Decimal(relocated_) +
                                  u"，" + kImportSlotText + u" " + Decimal(imports_rows_) + u"，" +
                                  kUnexplainedText + u" " + Decimal(unexplained_) + u"，" +
                                  kUnreadableText + u" " + Decimal(unreadable_);
    const HexText bytes = Hex8Text(static_cast<uint32_t>(total_bytes_));
    return failures_.Emit(
        sink_, std::array<CellView, 7>{u"", bytes, u"", kTotalText, counts, u"", u""}, result_);
  }

  ImageContext& memory_;
  LoaderView view_;
  RunningModule& running_;
  ExportNames names_;
  RowSink& sink_;
  ListingResult& result_;
  FailureCount failures_;
  const uint32_t pointer_;
  const uint16_t machine_;
  const uint64_t base_;
  const uint64_t delta_;
  const std::vector<Slot> slots_;
  const std::vector<ByteRange> imports_;
  std::vector<uint8_t> memory_bytes_, file_bytes_, expected_;
  // The slots that reach into the window, and which of them slot_at_ each byte lies in.
  struct WindowSlot {
    uint8_t type;
    bool moved;  // memory holds what the loader writes there
  };
  std::vector<WindowSlot> window_slots_;
  std::vector<int32_t> slot_at_;
  // The import address table slot met last, and whether memory and file differ in it.
  uint64_t import_slot_ = UINT64_MAX;
  bool import_differs_ = false;
  Open open_;
  uint32_t relocated_ = 0, imports_rows_ = 0, unexplained_ = 0, unreadable_ = 0;
  uint64_t total_bytes_ = 0;
};

}  // namespace

ListingResult ListFileComparison(ImageContext& image, RowSink& sink) {
  ListingResult result;
  RunningModule* running = image.Running();
  FileReader* file_reader = running != nullptr ? running->File() : nullptr;
  if (file_reader == nullptr) {
    result.present = false;
    return result;
  }
  BlockCacheReader cached(*file_reader);
  ImageContext file(cached);
  Comparison(image, file, *running, sink, result).Run();
  return result;
}

}  // namespace orv
