#include "base/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace orv {
namespace {

TEST(Utf8Test, EncodesByTheStandardForms) {
  EXPECT_EQ(ToUtf8(u"序号导出"), "\xE5\xBA\x8F\xE5\x8F\xB7\xE5\xAF\xBC\xE5\x87\xBA");
  EXPECT_EQ(ToUtf8(u"\u00E9\u0080A"),
            "\xC3\xA9\xC2\x80"
            "A");
  EXPECT_EQ(ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(FromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(FromUtf8("\xE5\xBA\x8F\xE5\x8F\xB7"), u"序号");
}

TEST(Utf8Test, BrokenInputBecomesReplacementCharacters) {
  EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(ToUtf8(std::u16string{char16_t(0xDC00), u'a'}),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(FromUtf8("\xE5\xBA"), u"\uFFFD\uFFFD");  // cut inside a character
  EXPECT_EQ(FromUtf8("a\xFFz"), u"a\uFFFDz");
  // An encoded surrogate must not come out as a lone surrogate.
  for (char16_t unit : FromUtf8("\xED\xA0\x80")) EXPECT_TRUE(unit < 0xD800 || unit > 0xDFFF);
}

// Every other spelling of a text is no UTF-8: an overlong form of '/' or '.' must not
// turn a name into another path, nor C0 80 into NUL.
TEST(Utf8Test, OverlongFormsSurrogatesAndOtherNonUtf8BecomeReplacementCharacters) {
  struct Case {
    const char* bytes;
    std::u16string utf8;
    std::u16string wtf8;
  };
  const Case cases[] = {
      {"t/..\xC0\xAF..\xC0\xAF"
       "etc",
       u"t/..\uFFFD\uFFFD..\uFFFD\uFFFDetc", u"t/..\uFFFD\uFFFD..\uFFFD\uFFFDetc"},
      {"kernel32\xC0\xAE"
       "dll",
       u"kernel32\uFFFD\uFFFDdll", u"kernel32\uFFFD\uFFFDdll"},
      {"a\xE0\x80\xAF", u"a\uFFFD\uFFFD\uFFFD", u"a\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xC1\xBF", u"\uFFFD\uFFFD", u"\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF8\x88\x80\x80\x80", std::u16string(5, u'\uFFFD'), std::u16string(5, u'\uFFFD')},
      {"\xED\xA0\x80x", u"\uFFFD\uFFFD\uFFFDx", std::u16string{char16_t(0xD800), u'x'}},
      // A pair written as two surrogates (CESU-8): its four-byte form is the only one.
      {"\xED\xA0\xBD\xED\xB8\x80", std::u16string(6, u'\uFFFD'),
       std::u16string{char16_t(0xD83D), u'\uFFFD', u'\uFFFD', u'\uFFFD'}},
      // The smallest code point of each length, and the largest there is, are UTF-8.
      {"\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\u0080\u0800\U00010000\U0010FFFF",
       u"\u0080\u0800\U00010000\U0010FFFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromUtf8(c.bytes), c.utf8) << c.bytes;
    EXPECT_EQ(FromWtf8(c.bytes), c.wtf8) << c.bytes;
  }
  EXPECT_EQ(FromUtf8(std::string("\xC0\x80", 2)), u"\uFFFD\uFFFD");
}

// A Windows name may hold an unpaired surrogate: as WTF-8 it survives the trip through
// bytes, where UTF-8 would give U+FFFD; everything else is encoded as in UTF-8.
TEST(Utf8Test, Wtf8KeepsUnpairedSurrogates) {
  const std::u16string names[] = {
      {char16_t(0xD800)},
      {u'a', char16_t(0xDC00), u'b'},
      {char16_t(0xDBFF), u'x', char16_t(0xDFFF)},
      u"样本\U0001F600.dll",
  };
  for (const std::u16string& name : names) {
    EXPECT_EQ(FromWtf8(ToWtf8(name)), name);
    EXPECT_EQ(FromUtf8(ToUtf8(name)).size(), name.size());
  }
  EXPECT_EQ(ToWtf8(std::u16string(1, char16_t(0xD800))), "\xED\xA0\x80");
  EXPECT_EQ(ToWtf8(u"序号\U0001F600"), ToUtf8(u"序号\U0001F600"));
  EXPECT_EQ(FromWtf8("a\xFFz"), u"a\uFFFDz");
}

}  // namespace
}  // namespace orv
