#include "listings/file_map/hex_view_model.h"

#include <algorithm>

#include "image/hex_lines.h"
#include "image/text.h"
#include "listings/offset_text.h"

namespace orv {

HexViewModel::HexViewModel(uint64_t file_size) : size_(file_size) {}

uint64_t HexViewModel::Lines() const {
  return size_ / kHexLineBytes + (size_ % kHexLineBytes != 0 ? 1 : 0);
}

void HexViewModel::SetPageLines(uint64_t lines) {
  page_ = std::max<uint64_t>(lines, 1);
  top_ = std::min(top_, LastTopLine());
}

uint64_t HexViewModel::LastTopLine() const {
  return Lines() > page_ ? Lines() - page_ : 0;
}

ByteRun HexViewModel::Selection() const {
  if (size_ == 0) return {};
  const uint64_t low = std::min(caret_, anchor_), high = std::max(caret_, anchor_);
  return {low, high - low + 1};
}

void HexViewModel::ShowCaret() {
  const uint64_t line = caret_ / kHexLineBytes;
  if (line < top_) {
    top_ = line;
  } else if (line >= top_ + page_) {
    top_ = line - page_ + 1;
  }
  top_ = std::min(top_, LastTopLine());
}

void HexViewModel::SetCaret(uint64_t offset, bool extend) {
  caret_ = std::min(offset, LastByte());
  if (!extend) anchor_ = caret_;
  ShowCaret();
}

void HexViewModel::Move(Step step, bool extend) {
  const uint64_t line_start = caret_ - caret_ % kHexLineBytes;
  const uint64_t page_bytes = page_ * kHexLineBytes;
  uint64_t to = caret_;
  switch (step) {
    case Step::kLeft:
      to = caret_ > 0 ? caret_ - 1 : 0;
      break;
    case Step::kRight:
      to = caret_ + 1;
      break;
    case Step::kUp:
      to = caret_ >= kHexLineBytes ? caret_ - kHexLineBytes : caret_;
      break;
    case Step::kDown:
      // Only onto a line that there is: the last one may be short.
      if (line_start + kHexLineBytes < size_) to = caret_ + kHexLineBytes;
      break;
    case Step::kPageUp:
      to = caret_ >= page_bytes ? caret_ - page_bytes : caret_ % kHexLineBytes;
      top_ = top_ >= page_ ? top_ - page_ : 0;
      break;
    case Step::kPageDown:
      to = size_ - caret_ > page_bytes ? caret_ + page_bytes : LastByte();
      top_ = std::min(top_ + page_, LastTopLine());
      break;
    case Step::kLineStart:
      to = line_start;
      break;
    case Step::kLineEnd:
      to = line_start + kHexLineBytes - 1;
      break;
    case Step::kFileStart:
      to = 0;
      break;
    case Step::kFileEnd:
      to = LastByte();
      break;
  }
  SetCaret(to, extend);
}

void HexViewModel::Select(ByteRun range) {
  const uint64_t start = std::min(range.start, LastByte());
  const uint64_t last = range.length == 0 ? start : std::min(range.End() - 1, LastByte());
  anchor_ = last;
  caret_ = start;
  top_ = std::min(start / kHexLineBytes, LastTopLine());
}

void HexViewModel::ScrollTo(uint64_t line) {
  top_ = std::min(line, LastTopLine());
}

void HexViewModel::ScrollBy(int64_t lines) {
  if (lines < 0) {
    const uint64_t up = static_cast<uint64_t>(-(lines + 1)) + 1;
    ScrollTo(top_ > up ? top_ - up : 0);
  } else {
    ScrollTo(top_ + static_cast<uint64_t>(lines));
  }
}

uint64_t HexViewModel::ScrollMax() const {
  return std::min(LastTopLine(), kHexScrollLimit);
}

uint64_t HexViewModel::ScrollPosition() const {
  const uint64_t last = LastTopLine();
  if (last <= kHexScrollLimit) return top_;
  // The line's share of the file, to the bar's precision.
  return static_cast<uint64_t>(static_cast<double>(top_) / static_cast<double>(last) *
                               static_cast<double>(kHexScrollLimit));
}

void HexViewModel::ScrollToPosition(uint64_t position) {
  const uint64_t last = LastTopLine();
  position = std::min(position, ScrollMax());
  if (last <= kHexScrollLimit) {
    ScrollTo(position);
    return;
  }
  // last * position / limit, in parts that fit in 64 bits.
  ScrollTo(last / kHexScrollLimit * position + last % kHexScrollLimit * position / kHexScrollLimit);
}

namespace {

std::u16string VaOf(AddressMap& addresses, uint64_t va) {
  return addresses.Format() == ImageFormat::kPe32Plus ? Hex16(va) : Hex8(static_cast<uint32_t>(va));
}

}  // namespace

std::u16string CaretStatusText(const FileMap& map, AddressMap& addresses, uint64_t offset) {
  std::u16string text = u"偏移 " + OffsetText(offset);
  std::u16string rva = u"无", va = u"无";
  if (offset <= UINT32_MAX) {
    const Translated<uint64_t> translated = addresses.OffsetToVa(static_cast<uint32_t>(offset));
    if (translated.found) {
      va = VaOf(addresses, translated.value);
      rva = Hex8(static_cast<uint32_t>(translated.value - addresses.ImageBase()));
    }
  }
  text += u"  RVA " + rva + u"  VA " + va;
  if (const FileMapRow* holder = map.Holder(offset)) {
    text += u"  " + holder->what + u"  起始 " + OffsetText(holder->start) + u"  大小 " +
            OffsetText(holder->Size());
  }
  return text;
}

std::u16string SelectionText(ByteRun selection, std::u16string_view name) {
  std::u16string text = name.empty() ? std::u16string(u"选中") : std::u16string(name);
  text += u"  起始 " + OffsetText(selection.start) + u"  大小 " + OffsetText(selection.length) +
          u" (" + FromUtf8(std::to_string(selection.length)) + u" 字节)";
  return text;
}

std::optional<uint64_t> ParseGoToText(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
    text.remove_prefix(2);
  if (text.empty() || text.size() > 16) return std::nullopt;
  uint64_t value = 0;
  for (char16_t c : text) {
    const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                      : c >= u'a' && c <= u'f' ? c - u'a' + 10
                      : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                               : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

std::optional<uint64_t> GoToOffset(AddressMap& map, AddressKind kind, uint64_t address,
                                   uint64_t file_size) {
  uint64_t offset = address;
  if (kind != AddressKind::kOffset) {
    const AddressConversion conversion = ConvertAddress(map, kind, address);
    if (conversion.failed_translations > 0) return std::nullopt;
    offset = conversion.offset;
  }
  if (offset >= file_size) return std::nullopt;
  return offset;
}

}  // namespace orv
