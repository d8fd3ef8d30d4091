// Finding the strings of a stretch of a file in one pass, a block at a time: ASCII and
// UTF-16LE exactly as GNU strings -a finds them (one encoding per run of that program),
// and on request two Unicode forms, UTF-16LE of any printable character and UTF-8. The
// strings of every form come out in file order, each once its end is known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// In the order of strings that start at the same byte: the Unicode forms first, so that
// the strings they hold can be left out.
enum class StringEncoding : uint8_t { kUtf8, kUtf16Unicode, kAscii, kUtf16 };

// "ASCII", "UTF-16LE", "UTF-16LE (Unicode)", "UTF-8".
const char16_t* EncodingText(StringEncoding encoding);

inline constexpr uint32_t kDefaultMinLength = 4;
inline constexpr uint32_t kLongestMinLength = 1024;
// A string is at most this many characters; a longer run goes on in strings of its own
// from where each piece ends, whatever their length, so that a cell and the bytes held
// back for the order stay bounded.
inline constexpr uint32_t kStringPieceLength = 4096;

struct StringRule {
  uint32_t min_length = kDefaultMinLength;  // 1 to kLongestMinLength characters
  // UTF-16LE runs of printable characters of any plane (a surrogate pair is one).
  bool utf16_unicode = false;
  // UTF-8 runs of printable characters.
  bool utf8 = false;
};

struct FoundString {
  uint64_t offset;  // of its first byte in the file
  uint64_t size;    // its bytes
  StringEncoding encoding;
  uint32_t length;  // in characters (code points)
  std::u16string_view text;
};

class StringForm;
struct ScanWindow;

class StringSink {
 public:
  virtual ~StringSink() = default;
  // False ends the scan.
  virtual bool Found(const FoundString& found) = 0;
};

// The rules, applied to one stretch of a file:
// - ASCII: runs of printable 7-bit characters (0x20 to 0x7E) or tabs, of at least
//   min_length.
// - UTF-16LE: units whose high byte is 0 and whose low byte is such a character. At each
//   byte a unit is read; a character adds it to the run, two bytes on, and anything else
//   ends the run and the search goes on at the next byte, so either alignment is found.
// - UTF-16LE (Unicode): the units at even and at odd offsets apart, each run of printable
//   characters (unicode_printable.h) of at least min_length. A run is a string when its
//   characters above U+00FF keep to one writing system, besides those that all of them
//   share, and one of them is not two bytes of one-byte text (a printable character, a
//   tab, a line end, or 0): ASCII text or UTF-16LE text read at the wrong offset gives
//   such characters, in every block of the plane.
// - UTF-8: runs of printable characters, ASCII or valid multi-byte sequences (shortest
//   form, no surrogates), of at least min_length, whose characters above U+00FF keep so to
//   one writing system and are two at least: machine code has many a lone one. A byte
//   that starts no such character ends the run, and the search goes on at the next byte.
// A string that lies within a Unicode one of another form is a piece of it, or its bytes
// read as the wrong form, and is left out: an ASCII or a UTF-16LE (Unicode) string within
// a UTF-8 one, a UTF-16LE string within a UTF-16LE (Unicode) one at its alignment. A run
// that reaches the end of the stretch ends there.
class StringScanner {
 public:
  // The stretch begins at `offset` in the file.
  StringScanner(const StringRule& rule, uint64_t offset, StringSink& sink);
  ~StringScanner();
  StringScanner(const StringScanner&) = delete;
  StringScanner& operator=(const StringScanner&) = delete;

  // The stretch's next bytes; false once the sink has refused a string.
  bool Feed(const uint8_t* data, size_t size);
  // The stretch ends: what its last bytes hold comes out. False as Feed.
  bool Finish();

 private:
  // Hands on, in file order, every string that no form can precede any more.
  bool Release(bool all);
  bool Scan(bool final);

  StringSink& sink_;
  std::vector<std::unique_ptr<StringForm>> forms_;
  // The bytes not yet read by every form, before the newest: at most three.
  std::vector<uint8_t> window_;
  uint64_t window_offset_;
  std::unique_ptr<ScanWindow> scan_;
  // Where the Unicode strings handed on reach: the UTF-8 ones, and the UTF-16LE ones
  // at even and at odd offsets.
  uint64_t utf8_end_ = 0;
  uint64_t utf16_end_[2] = {0, 0};
  bool stopped_ = false;
};

}  // namespace orv
