// The scan of a stretch of bytes: GNU's two rules against a reference that reads the bytes
// one at a time as that program does, fed in blocks of every size; long runs in pieces;
// the Unicode forms on a table of cases; and the file order of all of them together.
#include "listings/strings/string_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base/utf.h"

namespace orv {
namespace {

struct Row {
  uint64_t offset;
  StringEncoding encoding;
  uint32_t length;
  std::u16string text;
  bool operator==(const Row& other) const {
    return std::tie(offset, encoding, length, text) ==
           std::tie(other.offset, other.encoding, other.length, other.text);
  }
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.offset << " " << ToUtf8(EncodingText(row.encoding)) << " " << row.length << " \""
       << ToUtf8(row.text) << "\"";
}

class Rows final : public StringSink {
 public:
  explicit Rows(size_t limit = SIZE_MAX) : limit_(limit) {}
  bool Found(const FoundString& found) override {
    if (rows.size() == limit_) return false;
    EXPECT_EQ(found.size, found.encoding == StringEncoding::kAscii   ? found.length
                          : found.encoding == StringEncoding::kUtf16 ? 2 * found.length
                                                                     : found.size);
    rows.push_back({found.offset, found.encoding, found.length, std::u16string(found.text)});
    return true;
  }
  std::vector<Row> rows;

 private:
  size_t limit_;
};

// What the scanner finds in `bytes`, at file offset `offset`, given `feed` bytes at a time.
std::vector<Row> Scan(const std::vector<uint8_t>& bytes, const StringRule& rule,
                      size_t feed = SIZE_MAX, uint64_t offset = 0) {
  Rows rows;
  StringScanner scanner(rule, offset, rows);
  for (size_t at = 0; at < bytes.size(); at += feed) {
    const size_t size = std::min(feed, bytes.size() - at);
    EXPECT_TRUE(scanner.Feed(bytes.data() + at, size));
  }
  EXPECT_TRUE(scanner.Finish());
  return std::move(rows.rows);
}

std::vector<Row> Only(const std::vector<Row>& rows, StringEncoding encoding) {
  std::vector<Row> chosen;
  for (const Row& row : rows) {
    if (row.encoding == encoding) chosen.push_back(row);
  }
  return chosen;
}

bool IsGraphic(uint8_t b) {
  return (b >= 0x20 && b <= 0x7E) || b == '\t';
}

// GNU's rules as that program reads: a character at a time, and after a unit that is no
// character, on at the next byte.
std::vector<Row> Reference(const std::vector<uint8_t>& bytes, uint32_t min_length, bool wide) {
  std::vector<Row> rows;
  const size_t step = wide ? 2 : 1;
  std::u16string run;
  size_t start = 0;
  const auto end = [&] {
    if (run.size() >= min_length)
      rows.push_back({start, wide ? StringEncoding::kUtf16 : StringEncoding::kAscii,
                      static_cast<uint32_t>(run.size()), run});
    run.clear();
  };
  for (size_t p = 0; p + step <= bytes.size();) {
    if (IsGraphic(bytes[p]) && (!wide || bytes[p + 1] == 0)) {
      if (run.empty()) start = p;
      run += bytes[p];
      p += step;
    } else {
      end();
      ++p;
    }
  }
  end();
  return rows;
}

// Bytes that make many short runs of both kinds: pieces of text in one and two bytes a
// character, zeros, and anything.
std::vector<uint8_t> MixedBytes(unsigned seed, size_t size) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes;
  while (bytes.size() < size) {
    const unsigned kind = random() % 4, length = 1 + random() % 12;
    for (unsigned i = 0; i < length; ++i) {
      const auto text = static_cast<uint8_t>(random() % 10 == 0 ? '\t' : 0x20 + random() % 95);
      if (kind == 0) bytes.push_back(text);
      if (kind == 1) bytes.insert(bytes.end(), {text, 0});
      if (kind == 2) bytes.push_back(0);
      if (kind == 3) bytes.push_back(static_cast<uint8_t>(random()));
    }
  }
  return bytes;
}

TEST(StringScan, AsciiAndUtf16AreGnusRulesInBlocksOfAnySize) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const std::vector<uint8_t> bytes = MixedBytes(seed, 20000);
    for (uint32_t length : {1u, 4u, 8u}) {
      const std::vector<Row> ascii = Reference(bytes, length, false);
      const std::vector<Row> utf16 = Reference(bytes, length, true);
      EXPECT_GT(utf16.size(), 10u);
      for (size_t feed : {size_t{1}, size_t{3}, size_t{64}, size_t{65}, size_t{4096}, SIZE_MAX}) {
        StringRule rule;
        rule.min_length = length;
        const std::vector<Row> rows = Scan(bytes, rule, feed);
        EXPECT_EQ(Only(rows, StringEncoding::kAscii), ascii)
            << seed << " " << length << " " << feed;
        EXPECT_EQ(Only(rows, StringEncoding::kUtf16), utf16)
            << seed << " " << length << " " << feed;
        // One table, in file order: ASCII before UTF-16LE at the same byte.
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
          return std::tie(a.offset, a.encoding) < std::tie(b.offset, b.encoding);
        }));
        EXPECT_EQ(rows.size(), ascii.size() + utf16.size());
      }
    }
  }
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// The search goes on at the byte after a unit that is no character, as strings -e l
// printed for each of these.
TEST(StringScan, Utf16GoesOnAtTheByteAfterAUnitThatIsNoCharacter) {
  using namespace std::string_literals;
  const struct {
    std::string bytes;
    std::vector<std::pair<uint64_t, std::u16string>> found;
  } cases[] = {
      {"A\0B\0C\0D\0\x01"
       "E\0F\0G\0H\0"s,
       {{0, u"ABCD"}, {9, u"EFGH"}}},
      {"A\0B\0C\0\x01\0D\0E\0F\0G\0"s, {{0, u"ABC"}, {8, u"DEFG"}}},
      {"A\0B\0C\0D\0\x01\x01"
       "E\0F\0G\0H\0"s,
       {{0, u"ABCD"}, {10, u"EFGH"}}},
      {"A\0B\0\x01"
       "A\0B\0C\0D\0"s,
       {{5, u"ABCD"}}},
      // At the end of the stretch a run ends, and a last odd byte holds no unit.
      {"\0A\0B\0C\0D"s, {{1, u"ABC"}}},
  };
  for (const auto& c : cases) {
    StringRule rule;
    rule.min_length = 3;
    std::vector<std::pair<uint64_t, std::u16string>> found;
    for (const Row& row : Only(Scan(Bytes(c.bytes), rule), StringEncoding::kUtf16))
      found.emplace_back(row.offset, row.text);
    EXPECT_EQ(found, c.found) << c.bytes.size();
  }
}

TEST(StringScan, ALongRunGoesOnInPiecesWhateverTheirLength) {
  std::vector<uint8_t> bytes(2 * kStringPieceLength + 100, 'A');
  bytes.push_back(0);
  for (char c : std::string("tail")) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
  }
  StringRule rule;
  rule.min_length = 1000;
  for (size_t feed : {size_t{1000}, SIZE_MAX}) {
    const std::vector<Row> rows = Scan(bytes, rule, feed, 0x10);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].offset, 0x10u);
    EXPECT_EQ(rows[0].length, kStringPieceLength);
    EXPECT_EQ(rows[1].offset, 0x10u + kStringPieceLength);
    EXPECT_EQ(rows[2].offset, 0x10u + 2 * kStringPieceLength);
    EXPECT_EQ(rows[2].text, std::u16string(100, u'A'));  // shorter than 1000: it goes on
  }
}

std::vector<uint8_t> Utf16(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> bytes;
  for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

struct UnicodeCase {
  const char* what;
  std::vector<uint8_t> bytes;
  std::vector<Row> rows;    // of the Unicode forms, with both of them
  bool with_ascii = false;  // and of ASCII
};

TEST(StringScan, TheUnicodeForms) {
  using E = StringEncoding;
  const std::vector<uint8_t> zero2 = {0, 0};
  const UnicodeCase cases[] = {
      {"Chinese at an odd offset",
       Join({{'x'}, Utf16(u"文件打开失败"), zero2}),
       {{1, E::kUtf16Unicode, 6, u"文件打开失败"}}},
      {"a UTF-16LE string within one at its alignment is left out",
       Join({zero2, Utf16(u"Hello, 世界"), zero2}),
       {{2, E::kUtf16Unicode, 9, u"Hello, 世界"}}},
      {"a pair of surrogates is one character",
       Join({Utf16(u"扩展𠀀𠀁区"), zero2}),
       {{0, E::kUtf16Unicode, 5, u"扩展𠀀𠀁区"}}},
      {"an unpaired surrogate ends the run",
       Join({Utf16(u"文件"), Utf16(u"\xD800"), Utf16(u"打开失败"), zero2}),
       {{6, E::kUtf16Unicode, 4, u"打开失败"}}},
      {"two writing systems make no string", Join({Utf16(u"中文한국어"), zero2}), {}},
      {"shared punctuation alone makes none", Join({Utf16(u"“！？”、"), zero2}), {}},
      // 中 is 4E2D, "-N" in bytes: text of one byte a character reads so.
      {"characters of two ASCII bytes make none", Join({Utf16(u"中中中中"), zero2}), {}},
      {"UTF-8 with the ASCII and UTF-16LE strings of its bytes left out",
       Join({Bytes("\x01混合 ASCII text 和中文"), {0}}),
       {{1, E::kUtf8, 17, u"混合 ASCII text 和中文"}},
       true},
      {"UTF-8 needs two characters of its writing system",
       Join({Bytes("Hello 世 and 世界"), {0}}),
       {{0, E::kUtf8, 14, u"Hello 世 and 世界"}},
       true},
      {"UTF-8 with one is ASCII",
       Join({Bytes("Hello 世"), {0}}),
       {{0, E::kAscii, 6, u"Hello "}},
       true},
      {"an overlong form, a surrogate and a cut sequence are no characters",
       Join({Bytes("\xC0\xAF中文字符\xED\xA0\x80打开文件\xE4\xB8")}),
       {{2, E::kUtf8, 4, u"中文字符"}, {17, E::kUtf8, 4, u"打开文件"}}},
  };
  StringRule rule;
  rule.utf16_unicode = rule.utf8 = true;
  for (const UnicodeCase& c : cases) {
    for (size_t feed : {size_t{1}, SIZE_MAX}) {
      std::vector<Row> rows;
      for (const Row& row : Scan(c.bytes, rule, feed)) {
        if (row.encoding == E::kUtf8 || row.encoding == E::kUtf16Unicode ||
            (c.with_ascii && row.encoding == E::kAscii))
          rows.push_back(row);
      }
      EXPECT_EQ(rows, c.rows) << c.what;
    }
  }
  // By default the same bytes give GNU's strings alone.
  for (const UnicodeCase& c : cases) {
    for (const Row& row : Scan(c.bytes, StringRule{})) {
      EXPECT_TRUE(row.encoding == E::kAscii || row.encoding == E::kUtf16) << c.what;
    }
  }
}

TEST(StringScan, TheSinkEndsTheScan) {
  const std::vector<uint8_t> bytes = Bytes(std::string("first\1second\1third\1"));
  Rows rows(2);
  StringScanner scanner(StringRule{}, 0, rows);
  EXPECT_FALSE(scanner.Feed(bytes.data(), bytes.size()) && scanner.Finish());
  ASSERT_EQ(rows.rows.size(), 2u);
  EXPECT_EQ(rows.rows[1].text, u"second");
  EXPECT_FALSE(scanner.Feed(bytes.data(), bytes.size()));
}

}  // namespace
}  // namespace orv
