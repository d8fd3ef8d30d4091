/*
 * Writes a row for each oddity that an image's headers, section table and precomputed figures
 * show, with the numbers behind it. The overload that takes both the figures and a time does the
 * work; the others fill in the figures, the clock's time or both. It walks the sections once,
 * emitting their own rows and gathering the entry point's section and the highest end in memory,
 * which the image-wide checks after the loop need. Rows go through one AnomalyRows, and a refusal
 * by the sink ends the listing with the result so far.
 */
#include "listings/fingerprints/anomaly_listing.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "image/layout.h"
#include "image/pe_format.h"
#include "image/text.h"
#include "image/time_stamp.h"
#include "listings/fingerprints/entropy.h"
#include "listings/format_notice.h"
#include "listings/import_listing.h"
#include "listings/offset_text.h"

namespace orv {

const std::array<ColumnSpec, 2> kAnomalyColumns = {{
    {u"异常", 260, 24},
    {u"数值", 420, 40},
}};

namespace {

constexpr uint64_t kMebibyte = 1024 * 1024;

// The fields of the optional header that both layouts have.
struct OptionalFields {
  // FieldsOf fills these by position, so their order must match its initializer: all four are
  // uint32_t, and a swap would compile unnoticed.
  uint32_t entry_point, size_of_image, section_alignment, checksum;
};
OptionalFields FieldsOf(const NtHeaders& nt) {
  const auto fields = [](const auto& o) {
    return OptionalFields{o.AddressOfEntryPoint, o.SizeOfImage, o.SectionAlignment, o.CheckSum};
  };
  return nt.IsPe32Plus() ? fields(nt.pe32_plus.OptionalHeader) : fields(nt.pe32.OptionalHeader);
}

// How far a section reaches in memory: VirtualSize, or SizeOfRawData where it is 0.
uint64_t SectionEnd(const IMAGE_SECTION_HEADER& header) {
  // The sum is taken in 64 bits so that a section near the top of the address space cannot wrap.
  // VirtualAddress 0x1000 with VirtualSize 0 and SizeOfRawData 0x200 ends at 0x1200.
  const uint32_t size = header.VirtualSize != 0 ? header.VirtualSize : header.SizeOfRawData;
  return uint64_t{header.VirtualAddress} + size;
}

// Ties the sink, the failure count and the result together, so that each check is a condition
// followed by an Add whose false means stop.
class AnomalyRows {
 public:
  explicit AnomalyRows(RowSink& sink) : sink_(sink) {}
  bool Add(CellView what, CellView numbers) {
    return failures_.Emit(sink_, std::array<CellView, 2>{what, numbers}, result_);
  }
  ListingResult& Result() { return result_; }
  FailureCount& Failures() { return failures_; }

 private:
  RowSink& sink_;
  FailureCount failures_;
  ListingResult result_;
};

// The rows of one section; false once the sink refuses.
bool SectionRows(const FingerprintFigures& figures, const SectionFigures& section,
                 AnomalyRows& rows) {
  const IMAGE_SECTION_HEADER& header = section.header;
  const std::u16string name = ReadSectionName(header);
  const std::u16string flags = u"区段 " + name + u" 标志 " + Hex8(header.Characteristics);
  // Both bits must be set, hence the comparison with the whole mask. Add runs only when the
  // condition holds, so a section without the oddity never ends the walk.
  if ((header.Characteristics & (kSectionMemExecute | kSectionMemWrite)) ==
          (kSectionMemExecute | kSectionMemWrite) &&
      !rows.Add(u"区段既可写又可执行", flags)) {
    return false;
  }
  // Widened before adding: 0xFFFFFE00 + 0x400 gives 0x100000200, which is past the end of a small
  // file, where 32 bits would wrap to 0x200 and hide it.
  const uint64_t raw_end = uint64_t{header.PointerToRawData} + header.SizeOfRawData;
  if (header.SizeOfRawData != 0 && raw_end > figures.size &&
      !rows.Add(u"区段的原始数据超出文件末尾",
                u"区段 " + name + u" 原始数据 " + Hex8(header.PointerToRawData) + u"–" +
                    OffsetText(raw_end) + u" 文件大小 " + Decimal64(figures.size))) {
    return false;
  }
  // A section past the budget of the figures has no entropy to tell.
  const RangeFigures* range = figures.Of(section);
  if (range == nullptr) {
    rows.Result().notices |= kNoticeSectionFiguresCut;
  } else if (range->entropy > 7.2 &&
             !rows.Add(u"区段的熵高于 7.2",
                       u"区段 " + name + u" 熵 " + EntropyText(range->entropy))) {
    return false;
  }
  // The limit itself passes: a VirtualSize of 0x100000 gives no row, 0x100001 does.
  if (header.SizeOfRawData == 0 && header.VirtualSize > kMebibyte &&
      !rows.Add(u"区段没有原始数据，虚拟大小却超过 1 MiB",
                u"区段 " + name + u" 虚拟大小 " + Hex8(header.VirtualSize))) {
    return false;
  }
  return true;
}

// Whether the TLS directory names a callback: the first pointer of its AddressOfCallBacks
// array is not zero. Nothing when there is no TLS directory.
bool HasTlsCallbacks(ImageContext& image, uint64_t& array_va) {
  const std::optional<IMAGE_DATA_DIRECTORY> tls = image.Directory(kDirectoryTls);
  if (!tls) return false;
  const bool wide = image.Nt().IsPe32Plus();
  const Translated<uint32_t> directory = image.Map().RvaToOffset(tls->VirtualAddress);
  if (!directory.found) return false;
  uint8_t bytes[8] = {};
  // AddressOfCallBacks is the fourth field: 12 bytes in, 24 in PE32+.
  ReadZeroFilled(image.File(), uint64_t{directory.value} + (wide ? 24 : 12), bytes, wide ? 8 : 4);
  array_va = 0;
  // The pointer is little-endian, so the highest byte is taken first: 00 30 40 00 becomes
  // 0x00403000. PE32 starts at byte 3, since only four bytes were read.
  for (int i = wide ? 7 : 3; i >= 0; --i) array_va = array_va << 8 | bytes[i];
  if (array_va == 0) return false;
  const Translated<uint32_t> array = image.Map().VaToOffset(array_va);
  if (!array.found) return false;
  uint8_t first[8] = {};
  ReadZeroFilled(image.File(), array.value, first, wide ? 8 : 4);
  // Only zero or not matters here, so the bytes need no assembling in order.
  return std::any_of(std::begin(first), std::end(first), [](uint8_t b) { return b != 0; });
}

// Counts the import descriptors without keeping them.
class CountingSink final : public RowSink {
 public:
  // Accepts the first row and refuses the second: the caller asks only whether there is a library,
  // so a long table need not be walked.
  bool Row(const CellView*, size_t) override { return ++rows < 2; }
  uint64_t rows = 0;
};

}  // namespace

ListingResult ListAnomalies(ImageContext& image, const FingerprintFigures& figures, RowSink& sink,
                            uint64_t now) {
  const NtHeaders& nt = image.Nt();
  const OptionalFields fields = FieldsOf(nt);
  AnomalyRows rows(sink);
  const SectionTablePlace place = SectionTableOf(image.Dos(), nt);
  IMAGE_SECTION_HEADER last{}, entry_section{};
  bool any = false, entry_found = false, entry_in_last = false;
  uint64_t image_end = 0;
  rows.Result().section_table = figures.section_table;
  for (const SectionFigures& section : figures.sections) {
    const IMAGE_SECTION_HEADER& header = section.header;
    if (!SectionRows(figures, section, rows)) return rows.Result();
    const bool holds_entry =
        header.VirtualAddress <= fields.entry_point && fields.entry_point < SectionEnd(header);
    // The first section in table order that holds the entry point is kept, even where a later one
    // overlaps it.
    if (holds_entry && !entry_found) {
      entry_found = true;
      entry_section = header;
    }
    // Overwritten on each pass, so after the loop it speaks of the last section in the table,
    // whichever section was kept as entry_section.
    entry_in_last = holds_entry;
    image_end = std::max(image_end, SectionEnd(header));
    last = header;
    any = true;
  }

  const std::u16string entry = u"入口点 " + Hex8(fields.entry_point);
  // An entry point of 0 means that the image has none, so its place is not questioned. The
  // last-section row is independent of the executable check, and one image can get both.
  if (fields.entry_point != 0) {
    if (!entry_found) {
      if (!rows.Add(u"入口点不在任何区段内", entry)) return rows.Result();
    } else if (!(entry_section.Characteristics & kSectionMemExecute)) {
      if (!rows.Add(u"入口点所在的区段不可执行", entry + u" 区段 " +
                                                     ReadSectionName(entry_section) + u" 标志 " +
                                                     Hex8(entry_section.Characteristics))) {
        return rows.Result();
      }
    }
    if (entry_in_last &&
        !rows.Add(u"入口点在最后一个区段", entry + u" 区段 " + ReadSectionName(last))) {
      return rows.Result();
    }
  }
  const SectionTableCut cut = figures.section_table;
  if (cut.left_out > 0 &&
      !rows.Add(u"NumberOfSections 多于文件里的区段头",
                u"NumberOfSections " + Decimal64(place.count) + u" 读到 " + Decimal64(cut.read))) {
    return rows.Result();
  }
  // Without a section there is no end to compare, and an alignment of 0 would divide by zero. The
  // end is the highest one, not that of the table's last section: 0x5234 with alignment 0x1000
  // rounds up to 0x6000.
  if (any && fields.section_alignment != 0) {
    const uint64_t alignment = fields.section_alignment;
    const uint64_t expected = (image_end + alignment - 1) / alignment * alignment;
    if (expected != fields.size_of_image &&
        !rows.Add(u"SizeOfImage 与最后区段的末尾不符",
                  u"SizeOfImage " + Hex8(fields.size_of_image) +
                      u" 区段末尾按 SectionAlignment 对齐为 " + OffsetText(expected))) {
      return rows.Result();
    }
  }
  uint64_t callbacks = 0;
  if (HasTlsCallbacks(image, callbacks) &&
      !rows.Add(u"有 TLS 回调", u"AddressOfCallBacks " + Hex16(callbacks))) {
    return rows.Result();
  }
  // An image without an entry point, such as a resource library, may well import nothing, so it
  // gets neither row.
  if (fields.entry_point != 0) {
    CountingSink libraries;
    const ListingResult imports = ListImportDescriptors(image, libraries);
    if (!imports.present) {
      if (!rows.Add(u"有入口点却没有导入表", entry)) return rows.Result();
    } else if (libraries.rows == 0 && !rows.Add(u"导入表里没有任何库", entry)) {
      return rows.Result();
    }
  }
  const uint32_t stamp = nt.FileHeader().TimeDateStamp;
  const std::u16string stamp_text = u"TimeDateStamp " + Hex8(stamp) + u" (" +
                                    FormatCalendarTime(StampToCalendarTime(stamp)) + u")";
  // Zero is tested first and the two cases exclude each other, so a stamp gives one row at most.
  if (stamp == 0) {
    if (!rows.Add(u"时间戳为 0", stamp_text)) return rows.Result();
  } else if (stamp > now && !rows.Add(u"时间戳在将来", stamp_text)) {
    return rows.Result();
  }
  // A stored 0 counts as not set and is not compared.
  if (fields.checksum != 0) {
    const uint32_t computed = figures.checksum;
    if (computed != fields.checksum &&
        !rows.Add(u"校验和已设置但不正确",
                  u"存储值 " + Hex8(fields.checksum) + u" 计算值 " + Hex8(computed))) {
      return rows.Result();
    }
  }
  const std::optional<uint64_t> overlay = figures.overlay_start;
  if (overlay) {
    // The answer of the sink is ignored, since no row follows.
    rows.Add(u"有附加数据 (overlay)",
             u"偏移 " + OffsetText(*overlay) + u" 大小 " + Decimal64(figures.size - *overlay));
  }
  return rows.Result();
}

ListingResult ListAnomalies(ImageContext& image, RowSink& sink, uint64_t now) {
  return ListAnomalies(image, ReadFingerprints(image, kNeedAnomalies), sink, now);
}

ListingResult ListAnomalies(ImageContext& image, const FingerprintFigures& figures, RowSink& sink) {
  // If the clock fails, time returns -1, which the cast turns into the largest value, and no stamp
  // then counts as future.
  return ListAnomalies(image, figures, sink, static_cast<uint64_t>(std::time(nullptr)));
}

ListingResult ListAnomalies(ImageContext& image, RowSink& sink) {
  return ListAnomalies(image, sink, static_cast<uint64_t>(std::time(nullptr)));
}

}  // namespace orv
