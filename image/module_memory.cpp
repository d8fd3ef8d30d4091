/*
 * Reads are tried whole first and, when that fails while the process still lives, again page by
 * page, so that one bad page costs only its own bytes. Pages that fail are filled with zeros and
 * gathered in a set, which the text function joins into ranges. A lost process ends later reads
 * through the error that the reader keeps.
 */
#include "image/module_memory.h"

#include <algorithm>
#include <cstring>

#include "image/text.h"

namespace orv {

size_t ModuleMemoryReader::ReadAt(uint64_t offset, uint8_t* out, size_t size) {
  if (read_error_.Failed() || offset >= size_) return 0;
  const auto count = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
  if (count == 0) return 0;
  if (memory_.Read(base_ + offset, out, count)) return count;
  read_error_ = memory_.Lost();
  if (read_error_.Failed()) return 0;
  ReadPages(offset, out, count);
  // A page may have failed because the process ended during the read.
  read_error_ = memory_.Lost();
  return read_error_.Failed() ? 0 : count;
}

void ModuleMemoryReader::ReadPages(uint64_t offset, uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const uint64_t at = offset + done;
    const uint64_t page = at - at % kPageSize;
    // The first piece stops at the next page boundary: 0x2000 bytes from 0x1800 are read as 0x800,
    // 0x1000 and 0x800.
    const auto piece = static_cast<size_t>(std::min<uint64_t>(size - done, page + kPageSize - at));
    if (!memory_.Read(base_ + at, out + done, piece)) {
      std::memset(out + done, 0, piece);
      unreadable_.insert(static_cast<uint32_t>(page));
    }
    done += piece;
  }
}

std::u16string UnreadablePagesText(const std::set<uint32_t>& pages) {
  if (pages.empty()) return {};
  constexpr size_t kShownRanges = 8;
  std::u16string ranges;
  size_t shown = 0;
  for (auto it = pages.begin(); it != pages.end();) {
    const uint32_t first = *it;
    uint32_t last = first;
    for (++it; it != pages.end() && *it == last + kPageSize; ++it) last = *it;
    if (shown == kShownRanges) {
      ranges += u", ...";
      break;
    }
    if (shown++ > 0) ranges += u", ";
    ranges += Hex8(first) + u"-" + Hex8(last + kPageSize - 1);
  }
  return Decimal(static_cast<uint32_t>(pages.size())) + u" 页无法读取，按 0 读出：" + ranges;
}

}  // namespace orv
