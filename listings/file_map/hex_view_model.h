// The hex view window's portable half: where the view stands in the file (the first line
// shown, the caret, the selection), how the keys and the scroll bar move it, what its
// status lines say, and where 转到 leads. The window draws what this says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "image/address_conversion.h"
#include "image/address_map.h"
#include "listings/file_map/file_map.h"

namespace orv {

// A run of bytes of the file.
struct ByteRun {
  uint64_t start = 0;
  uint64_t length = 0;
  uint64_t End() const { return start + length; }
  bool Holds(uint64_t offset) const { return offset >= start && offset - start < length; }
};

// The scroll bar counts in ints: a file of more lines than this is scaled to it.
inline constexpr uint64_t kHexScrollLimit = uint64_t{1} << 30;

class HexViewModel {
 public:
  explicit HexViewModel(uint64_t file_size = 0);

  uint64_t FileSize() const { return size_; }
  // Lines of sixteen bytes, the last one perhaps shorter.
  uint64_t Lines() const;
  // The lines that the window shows whole, at least one.
  void SetPageLines(uint64_t lines);
  uint64_t PageLines() const { return page_; }
  uint64_t TopLine() const { return top_; }
  // The highest top line: the last page is a full one.
  uint64_t LastTopLine() const;

  // The byte under the caret, and the bytes from it to the anchor, both ends included:
  // one byte without a selection, none in an empty file.
  uint64_t Caret() const { return caret_; }
  ByteRun Selection() const;

  enum class Step {
    kLeft,
    kRight,
    kUp,
    kDown,
    kPageUp,
    kPageDown,
    kLineStart,
    kLineEnd,
    kFileStart,
    kFileEnd,
  };
  // A key: the caret goes one step, the selection with it when `extend`, and the view
  // scrolls as little as shows the caret (a page key scrolls a page).
  void Move(Step step, bool extend);
  // The caret on `offset` (the last byte for one past it), as a click puts it.
  void SetCaret(uint64_t offset, bool extend);
  // 转到 and the opening at a range: the caret on its first byte, the range selected, and
  // its first line at the top of the view.
  void Select(ByteRun range);
  void ScrollTo(uint64_t line);
  void ScrollBy(int64_t lines);

  // The scroll bar: positions from 0 to ScrollMax(), the page in lines, and the line that
  // a position of the thumb stands for.
  uint64_t ScrollMax() const;
  uint64_t ScrollPosition() const;
  void ScrollToPosition(uint64_t position);

 private:
  void ShowCaret();
  uint64_t LastByte() const { return size_ == 0 ? 0 : size_ - 1; }

  uint64_t size_;
  uint64_t page_ = 1;
  uint64_t top_ = 0;
  uint64_t caret_ = 0;
  uint64_t anchor_ = 0;
};

// The status line of the byte at `offset`: its offset, RVA and VA (无 where no section
// or header maps it), then the innermost structure of the map that holds it with that
// structure's start and size: "偏移 00000452  RVA 00001052  VA 10001052  区段 .text  起始
// 00000400  大小 00002000".
std::u16string CaretStatusText(const FileMap& map, AddressMap& addresses, uint64_t offset);

// The line of the selection: what it is when the window was opened at a structure and the
// selection is still that one, else "选中", then its start and size in hexadecimal and its
// bytes in decimal.
std::u16string SelectionText(ByteRun selection, std::u16string_view name);

// What is typed into 转到: 1 to 16 hexadecimal digits of either case, after an optional 0x,
// with spaces around; nothing for any other text.
std::optional<uint64_t> ParseGoToText(std::u16string_view text);

// Where 转到 leads: an offset as it is, an RVA or a VA translated as the address calculator
// translates it (a PE32 VA by its low 32 bits); nothing for an address that no section
// holds or that lies past the end of the file.
std::optional<uint64_t> GoToOffset(AddressMap& map, AddressKind kind, uint64_t address,
                                   uint64_t file_size);

}  // namespace orv
