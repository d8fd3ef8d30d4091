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
