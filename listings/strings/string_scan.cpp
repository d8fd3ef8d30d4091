#include "listings/strings/string_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>

#include "listings/strings/unicode_printable.h"

namespace orv {

namespace {

struct ByteClasses {
  // GNU's character: a printable 7-bit one or a tab.
  std::array<bool, 256> graphic{};
  // What one-byte text holds: printable characters, tabs, line ends and zeros.
  std::array<bool, 256> ascii_text{};
};

constexpr ByteClasses MakeByteClasses() {
  ByteClasses classes;
  for (size_t b = 0x20; b <= 0x7E; ++b) {
    classes.graphic[b] = true;
    classes.ascii_text[b] = true;
  }
  classes.graphic['\t'] = true;
  for (size_t b : {size_t{0}, size_t{'\t'}, size_t{'\n'}, size_t{'\r'}})
    classes.ascii_text[b] = true;
  return classes;
}

constexpr ByteClasses kBytes = MakeByteClasses();

uint32_t UnitAt(const uint8_t* bytes) {
  return bytes[0] | uint32_t{bytes[1]} << 8;
}

bool IsHighSurrogate(uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Eight bytes at a time: a flag in the high bit of each byte of a word.
constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighs = kOnes * 0x80;

// Byte k in bits 8k to 8k + 7.
uint64_t WordAt(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

struct ZeroBytes {
  static uint64_t Flags(uint64_t word) { return ~(((word & ~kHighs) + ~kHighs) | word) & kHighs; }
};

struct GraphicBytes {
  static uint64_t Flags(uint64_t word) {
    const uint64_t at_least_space = ((word & ~kHighs) + kOnes * 0x60) & ~word & kHighs;
    return (at_least_space & ~ZeroBytes::Flags(word ^ (kOnes * 0x7F))) |
           ZeroBytes::Flags(word ^ (kOnes * '\t'));
  }
};

// The eight flags as the low eight bits, bit k for byte k.
uint64_t Packed(uint64_t flags) {
  return ((flags >> 7) * 0x0102040810204080) >> 56;
}

// The bytes of a chunk as bits, bit k for bytes[k]: those that `flags` marks, of the
// first `count` (at most 64). Without a branch per byte, so that text and code alike go
// fast.
template <typename Bytes>
uint64_t ChunkMask(const uint8_t* bytes, size_t count) {
  uint64_t mask = 0;
  if (count == 64) {
    for (unsigned w = 0; w < 8; ++w) mask |= Packed(Bytes::Flags(WordAt(bytes + 8 * w))) << (8 * w);
    return mask;
  }
  for (size_t k = 0; k < count; ++k) mask |= ((Bytes::Flags(bytes[k]) >> 7) & 1) << k;
  return mask;
}

bool AllZero(const uint8_t* chunk) {
  uint64_t any = 0;
  for (unsigned w = 0; w < 8; ++w) any |= WordAt(chunk + 8 * w);
  return any == 0;
}

uint64_t LowBits(size_t count) {
  return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

}  // namespace

// The bytes that every form reads in one call, with two of their classes as bits, made
// once for the forms that read bytes by class.
struct ScanWindow {
  const uint8_t* bytes;
  uint64_t offset;  // of bytes[0] in the file
  size_t size;
  bool final;                     // the stretch ends with these bytes
  std::vector<uint64_t> graphic;  // bit i for bytes[i], with a word of room after
  std::vector<uint64_t> zero;

  void Classify() {
    const size_t words = (size + 63) / 64;
    graphic.assign(words + 1, 0);
    zero.assign(words + 1, 0);
    for (size_t w = 0; w < words; ++w) {
      const size_t count = std::min<size_t>(64, size - 64 * w);
      if (count == 64 && AllZero(bytes + 64 * w)) {
        // Padding and the holes of sparse files: as fast as they can be read.
        zero[w] = ~uint64_t{0};
        continue;
      }
      graphic[w] = ChunkMask<GraphicBytes>(bytes + 64 * w, count);
      zero[w] = ChunkMask<ZeroBytes>(bytes + 64 * w, count);
    }
  }
  // The `count` bits (at most 64) from bit `at` on.
  static uint64_t Bits(const std::vector<uint64_t>& bits, size_t at, size_t count) {
    const size_t word = at / 64, shift = at % 64;
    uint64_t value = bits[word] >> shift;
    if (shift != 0) value |= bits[word + 1] << (64 - shift);
    return value & LowBits(count);
  }
};

namespace {

int LowestBit(uint64_t mask) {
  return __builtin_ctzll(mask);
}

constexpr size_t kNowhere = SIZE_MAX;

}  // namespace

const char16_t* EncodingText(StringEncoding encoding) {
  switch (encoding) {
    case StringEncoding::kAscii:
      return u"ASCII";
    case StringEncoding::kUtf16:
      return u"UTF-16LE";
    case StringEncoding::kUtf16Unicode:
      return u"UTF-16LE (Unicode)";
    case StringEncoding::kUtf8:
      return u"UTF-8";
  }
  return u"";
}

// One form's search: the run it is reading and the strings it has found, which wait
// until no other form can find one before them.
class StringForm {
 public:
  struct Found {
    uint64_t offset;
    uint64_t size;
    uint32_t length;
    std::u16string text;
  };

  StringForm(StringEncoding encoding, const StringRule& rule, uint64_t position)
      : position_(position),
        encoding_(encoding),
        min_length_(rule.min_length),
        own_needed_(encoding == StringEncoding::kUtf16Unicode ? 1
                    : encoding == StringEncoding::kUtf8       ? 2
                                                              : 0) {}
  virtual ~StringForm() = default;

  // Reads on from Position() through the window: every character that lies in it whole,
  // and when the window ends the stretch, the run ends with it.
  virtual void Scan(const ScanWindow& window) = 0;

  StringEncoding Encoding() const { return encoding_; }
  // The next byte it reads.
  uint64_t Position() const { return position_; }
  // Where the first string it may still find starts: at its run, else where it reads.
  uint64_t Frontier() const { return length_ > 0 ? start_ : position_; }
  std::deque<Found>& Ready() { return ready_; }
  // A string's text once handed on, to hold another run's.
  void Recycle(std::u16string text) {
    if (spare_.size() < kSpareTexts) spare_.push_back(std::move(text));
  }

 protected:
  // A character of the run: its first byte's offset, its bytes, its one or two units, its
  // class (unicode_printable.h), and whether a Unicode string may count it as its own.
  void Add(uint64_t at, uint32_t bytes, char16_t unit, uint8_t character_class = kSharedCharacter,
           bool counts = true) {
    if (length_ == 0) start_ = at;
    text_ += unit;
    Grow(at + bytes, character_class, counts);
  }
  void AddPair(uint64_t at, char16_t high, char16_t low, uint8_t character_class) {
    if (length_ == 0) start_ = at;
    text_ += high;
    text_ += low;
    Grow(at + 4, character_class, true);
  }
  // `count` one-byte characters from `at` on.
  void AddBytes(uint64_t at, const uint8_t* bytes, size_t count) {
    while (count > 0) {
      if (length_ == 0) start_ = at;
      const size_t take = std::min<size_t>(count, kStringPieceLength - length_);
      text_.append(bytes, bytes + take);
      at += take;
      bytes += take;
      count -= take;
      Grow(at, kSharedCharacter, false, static_cast<uint32_t>(take));
    }
  }
  uint32_t MinLength() const { return min_length_; }
  // Whether a run is being read: one that the next character goes on with.
  bool IsOpen() const { return length_ > 0 || continuing_; }
  // The run ends at the last character added.
  void EndRun() {
    if (length_ == 0 && !continuing_) return;
    EndPiece();
    continuing_ = false;
    run_shown_ = false;
  }

  uint64_t position_;

 private:
  // The run has `count` more characters of that class and ends at `end`.
  void Grow(uint64_t end, uint8_t character_class, bool counts, uint32_t count = 1) {
    length_ += count;
    end_ = end;
    if (character_class == kOtherCharacter) {
      mixed_ = true;
    } else if (character_class >= kFirstWritingSystem) {
      mixed_ = mixed_ || (system_ != 0 && system_ != character_class);
      system_ = character_class;
      own_ += counts ? 1 : 0;
    }
    if (length_ < kStringPieceLength) return;
    // A piece as long as a string may be: the run goes on in the next one.
    run_shown_ = EndPiece() || run_shown_;
    continuing_ = true;
  }
  // Whether the piece read is a string; it is then ready.
  bool EndPiece() {
    if (length_ == 0) return false;
    // A Unicode string keeps to one writing system, and has a character of its own in it.
    const bool wide = own_needed_ == 0 || (own_ >= own_needed_ && !mixed_);
    const bool shown = continuing_ ? run_shown_ || wide : length_ >= min_length_ && wide;
    if (shown) {
      ready_.push_back({start_, end_ - start_, length_, std::move(text_)});
      if (!spare_.empty()) {
        text_ = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    text_.clear();
    length_ = 0;
    own_ = 0;
    mixed_ = false;
    system_ = 0;
    return shown;
  }

  StringEncoding encoding_;
  uint32_t min_length_;
  // The characters of a writing system that a string of the form needs: machine code read
  // as UTF-8 has many a lone one.
  uint32_t own_needed_;
  uint64_t start_ = 0;
  uint64_t end_ = 0;
  uint32_t length_ = 0;
  std::u16string text_;
  uint32_t own_ = 0;         // its characters of a writing system that count
  uint8_t system_ = 0;       // the writing system of its last such character
  bool mixed_ = false;       // it has characters of two, or one of no writing system
  bool continuing_ = false;  // the run began in an earlier piece
  bool run_shown_ = false;   // and one of its pieces was a string
  std::deque<Found> ready_;
  static constexpr size_t kSpareTexts = 64;
  std::vector<std::u16string> spare_;
};

namespace {

class AsciiForm final : public StringForm {
 public:
  AsciiForm(const StringRule& rule, uint64_t position)
      : StringForm(StringEncoding::kAscii, rule, position) {}

  void Scan(const ScanWindow& scan) override {
    size_t i = static_cast<size_t>(position_ - scan.offset);
    // A run carried from the window before goes on if its next byte is a character.
    size_t open = IsOpen() ? i : kNowhere;
    for (size_t chunk = i; chunk < scan.size; chunk += 64) {
      const size_t count = std::min<size_t>(64, scan.size - chunk);
      const uint64_t mask = ScanWindow::Bits(scan.graphic, chunk, count);
      size_t at = 0;
      while (at < count) {
        if (open == kNowhere) {
          const uint64_t starts = mask >> at;
          if (starts == 0) break;
          at += static_cast<size_t>(LowestBit(starts));
          open = chunk + at;
        } else {
          const uint64_t ends = (~mask & LowBits(count)) >> at;
          if (ends == 0) break;
          at += static_cast<size_t>(LowestBit(ends));
          Close(scan, open, chunk + at);
          open = kNowhere;
          ++at;
        }
      }
    }
    if (open != kNowhere) AddBytes(scan.offset + open, scan.bytes + open, scan.size - open);
    position_ = scan.offset + scan.size;
    if (scan.final) EndRun();
  }

 private:
  // The run's bytes in the window are [from, to): most runs are short and never held.
  void Close(const ScanWindow& scan, size_t from, size_t to) {
    if (IsOpen() || to - from >= MinLength())
      AddBytes(scan.offset + from, scan.bytes + from, to - from);
    EndRun();
  }
};

class Utf16Form final : public StringForm {
 public:
  Utf16Form(const StringRule& rule, uint64_t position)
      : StringForm(StringEncoding::kUtf16, rule, position) {}

  void Scan(const ScanWindow& scan) override {
    size_t at = static_cast<size_t>(position_ - scan.offset);
    size_t open = IsOpen() ? at : kNowhere;
    // A unit is read at every offset that has a byte after it.
    const size_t units_end = scan.size > 0 ? scan.size - 1 : 0;
    while (at < units_end) {
      const size_t chunk = at;
      const size_t count = std::min<size_t>(64, units_end - chunk);
      const uint64_t units = ScanWindow::Bits(scan.graphic, chunk, count) &
                             ScanWindow::Bits(scan.zero, chunk + 1, count);
      size_t k = 0;
      while (k < count) {
        if (open == kNowhere) {
          const uint64_t starts = units >> k;
          if (starts == 0) {
            k = count;
            break;
          }
          k += static_cast<size_t>(LowestBit(starts));
          open = chunk + k;
        }
        // A character, two bytes on: the run goes on.
        while (k < count && ((units >> k) & 1) != 0) k += 2;
        if (k >= count) break;
        // No character here; one may begin at the next byte.
        Close(scan, open, chunk + k);
        open = kNowhere;
        ++k;
      }
      at = chunk + k;
    }
    if (open != kNowhere) Close(scan, open, at, !scan.final);
    if (scan.final) {
      EndRun();  // a last odd byte holds no unit
      at = std::max(at, scan.size);
    }
    position_ = scan.offset + at;
  }

 private:
  // The run's units in the window lie in [from, to); `open` when it goes on after them.
  void Close(const ScanWindow& scan, size_t from, size_t to, bool open = false) {
    if (open || IsOpen() || (to - from) / 2 >= MinLength()) {
      for (size_t k = from; k < to; k += 2) Add(scan.offset + k, 2, scan.bytes[k]);
    }
    if (!open) EndRun();
  }
};

// Reads the units at offsets of one parity only: real text keeps its alignment, and a
// search that slipped by a byte would read it as other characters.
class Utf16UnicodeForm final : public StringForm {
 public:
  Utf16UnicodeForm(const StringRule& rule, uint64_t position, unsigned parity)
      : StringForm(StringEncoding::kUtf16Unicode, rule, position + ((position ^ parity) & 1)) {}

  void Scan(const ScanWindow& scan) override {
    const PrintableTable& printable = PrintableTable::Get();
    size_t i = static_cast<size_t>(position_ - scan.offset);
    while (i + 2 <= scan.size) {
      const uint32_t unit = UnitAt(scan.bytes + i);
      if (IsHighSurrogate(unit)) {
        if (i + 4 > scan.size && !scan.final) break;
        const uint32_t low = i + 4 <= scan.size ? UnitAt(scan.bytes + i + 2) : 0;
        const uint8_t pair_class =
            IsLowSurrogate(low)
                ? printable.ClassOf(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00))
                : uint8_t{kNotPrintable};
        if (pair_class != kNotPrintable) {
          AddPair(scan.offset + i, static_cast<char16_t>(unit), static_cast<char16_t>(low),
                  pair_class);
          i += 4;
          continue;
        }
      } else if (const uint8_t character_class = printable.ClassOf(unit)) {
        // Two bytes of one-byte text read as one unit make no string of their own.
        const bool counts =
            !(kBytes.ascii_text[scan.bytes[i]] && kBytes.ascii_text[scan.bytes[i + 1]]);
        Add(scan.offset + i, 2, static_cast<char16_t>(unit), character_class, counts);
        i += 2;
        continue;
      }
      EndRun();
      i += 2;
    }
    if (scan.final) EndRun();
    position_ = scan.offset + i;
  }
};

class Utf8Form final : public StringForm {
 public:
  Utf8Form(const StringRule& rule, uint64_t position)
      : StringForm(StringEncoding::kUtf8, rule, position) {}

  void Scan(const ScanWindow& scan) override {
    const PrintableTable& printable = PrintableTable::Get();
    size_t i = static_cast<size_t>(position_ - scan.offset);
    while (i < scan.size) {
      const uint8_t lead = scan.bytes[i];
      if (lead < 0x80) {
        if (lead >= 0x20 && lead <= 0x7E)
          Add(scan.offset + i, 1, lead);
        else
          EndRun();
        ++i;
        continue;
      }
      const size_t need = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
      if (need > 0 && i + need > scan.size && !scan.final) break;
      const uint32_t code_point =
          need > 0 && i + need <= scan.size ? Decode(scan.bytes + i, need) : 0;
      const uint8_t character_class = code_point != 0 ? printable.ClassOf(code_point) : 0;
      if (character_class != kNotPrintable) {
        if (code_point < 0x10000) {
          Add(scan.offset + i, static_cast<uint32_t>(need), static_cast<char16_t>(code_point),
              character_class);
        } else {
          const uint32_t above = code_point - 0x10000;
          AddPair(scan.offset + i, static_cast<char16_t>(0xD800 + (above >> 10)),
                  static_cast<char16_t>(0xDC00 + (above & 0x3FF)), character_class);
        }
        i += need;
        continue;
      }
      // Not the start of a character: one may begin at the next byte.
      EndRun();
      ++i;
    }
    if (scan.final) EndRun();
    position_ = scan.offset + i;
  }

 private:
  // The code point of a sequence of `need` bytes, or 0 when it is not valid UTF-8: a
  // byte that does not continue it, an overlong form, a surrogate, past U+10FFFF.
  static uint32_t Decode(const uint8_t* bytes, size_t need) {
    uint32_t code_point = bytes[0] & (0x7F >> need);
    for (size_t k = 1; k < need; ++k) {
      if ((bytes[k] & 0xC0) != 0x80) return 0;
      code_point = code_point << 6 | (bytes[k] & 0x3F);
    }
    if (need == 3 && (code_point < 0x800 || (code_point >= 0xD800 && code_point <= 0xDFFF)))
      return 0;
    if (need == 4 && (code_point < 0x10000 || code_point > 0x10FFFF)) return 0;
    return code_point;
  }
};

}  // namespace

StringScanner::StringScanner(const StringRule& rule, uint64_t offset, StringSink& sink)
    : sink_(sink), window_offset_(offset), scan_(std::make_unique<ScanWindow>()) {
  if (rule.utf16_unicode) {
    forms_.push_back(std::make_unique<Utf16UnicodeForm>(rule, offset, 0));
    forms_.push_back(std::make_unique<Utf16UnicodeForm>(rule, offset, 1));
  }
  if (rule.utf8) forms_.push_back(std::make_unique<Utf8Form>(rule, offset));
  forms_.push_back(std::make_unique<AsciiForm>(rule, offset));
  forms_.push_back(std::make_unique<Utf16Form>(rule, offset));
}

StringScanner::~StringScanner() = default;

bool StringScanner::Feed(const uint8_t* data, size_t size) {
  if (stopped_) return false;
  window_.insert(window_.end(), data, data + size);
  return Scan(false);
}

bool StringScanner::Finish() {
  if (stopped_) return false;
  return Scan(true);
}

bool StringScanner::Scan(bool final) {
  ScanWindow& scan = *scan_;
  scan.bytes = window_.data();
  scan.offset = window_offset_;
  scan.size = window_.size();
  scan.final = final;
  scan.Classify();
  for (const auto& form : forms_) form->Scan(scan);
  // Only the few bytes of a character that the window cuts are kept for the next.
  uint64_t read = window_offset_ + window_.size();
  for (const auto& form : forms_) read = std::min(read, form->Position());
  window_.erase(window_.begin(), window_.begin() + static_cast<ptrdiff_t>(read - window_offset_));
  window_offset_ = read;
  return Release(final);
}

bool StringScanner::Release(bool all) {
  const auto key = [](uint64_t offset, StringEncoding encoding) {
    return std::make_tuple(offset, static_cast<int>(encoding));
  };
  for (;;) {
    StringForm* next = nullptr;
    for (const auto& form : forms_) {
      if (form->Ready().empty()) continue;
      if (next == nullptr || key(form->Ready().front().offset, form->Encoding()) <
                                 key(next->Ready().front().offset, next->Encoding()))
        next = form.get();
    }
    if (next == nullptr) return true;
    StringForm::Found& found = next->Ready().front();
    const StringEncoding encoding = next->Encoding();
    if (!all) {
      for (const auto& form : forms_) {
        if (!(key(found.offset, encoding) < key(form->Frontier(), form->Encoding()))) return true;
      }
    }
    // A string that lies within a Unicode one of other strings' bytes is a piece of it,
    // or those bytes read as the wrong form.
    const uint64_t end = found.offset + found.size;
    uint64_t& utf16_end = utf16_end_[found.offset & 1];
    bool within = false;
    switch (encoding) {
      case StringEncoding::kUtf8:
        utf8_end_ = std::max(utf8_end_, end);
        break;
      case StringEncoding::kUtf16Unicode:
        within = end <= utf8_end_;
        if (!within) utf16_end = std::max(utf16_end, end);
        break;
      case StringEncoding::kAscii:
        within = end <= utf8_end_;
        break;
      case StringEncoding::kUtf16:
        within = end <= utf16_end;
        break;
    }
    if (!within && !sink_.Found({found.offset, found.size, encoding, found.length, found.text})) {
      stopped_ = true;
      return false;
    }
    next->Recycle(std::move(found.text));
    next->Ready().pop_front();
  }
}

}  // namespace orv
