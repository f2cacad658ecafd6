#include "base/ssText.h"

#include <gtest/gtest.h>

#include "base/ssExcept.h"
#include "platform/CodePage.h"
#include "support/Matchers.h"

namespace {

TEST(Utf8, RoundTripsJapaneseAndSupplementaryCharacters) {
  const std::string utf8 = "ＤＲ４復旧ツール 𠮷 A";
  const String text = Utf8ToString(utf8);
  EXPECT_EQ(text.substr(0, 3), u"ＤＲ４");
  EXPECT_EQ(text.size(), 13u);  // 𠮷 is a surrogate pair
  EXPECT_EQ(StringToUtf8(text), utf8);
}

TEST(Utf8, IllFormedInputBecomesReplacementCharacters) {
  EXPECT_EQ(Utf8ToString("a\xFF"
                         "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf8ToString("\xE3\x81"), u"\uFFFD");          // truncated sequence
  EXPECT_EQ(Utf8ToString("\xC0\xAF"), u"\uFFFD");          // overlong slash
  EXPECT_EQ(StringToUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy");  // lone surrogate
}

TEST(AnsiCodePage, ConvertsShiftJisBothWays) {
  const std::string sjis =
      "A\x8A\xBF\x8E\x9A"
      "B";  // A漢字B
  EXPECT_EQ(AnsiToString(sjis), u"A漢字B");
  EXPECT_EQ(StringToAnsi(u"A漢字B"), sjis);
  EXPECT_EQ(StringToAnsi(u"第16.10版"),
            "\x91\xE6"
            "16.10\x94\xC5");
}

TEST(AnsiCodePage, TextOutsideTheCodePageBecomesQuestionMarks) {
  EXPECT_EQ(StringToAnsi(u"a\u00E9b"), "a?b");
}

TEST(StrToInt, AcceptsLeadingBlanksAndSign) {
  struct Case {
    const char16_t* text;
    int32_t value;
  } cases[] = {{u"0", 0},
               {u"3", 3},
               {u"-101", -101},
               {u"  42", 42},
               {u"+7", 7},
               {u"2147483647", 2147483647},
               {u"-2147483648", -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << StringToUtf8(c.text);
}

TEST(StrToInt, RejectsWithTheOffendingTextInTheMessage) {
  for (const char16_t* bad : {u"", u" ", u"12 ", u"20 5", u"b,2", u"0x10", u"2147483648", u"-"}) {
    int32_t out = 99;
    EXPECT_FALSE(TryStrToInt(bad, out)) << StringToUtf8(bad);
    EXPECT_EQ(out, 99);
    EXPECT_THAT([&] { StrToInt(bad); },
                Raises<EConvertError>(u"'" + String(bad) + u"' は整数ではありません"))
        << StringToUtf8(bad);
  }
}

TEST(Format, ReplacesDirectivesInOrder) {
  EXPECT_EQ(Format(u"'%s' は整数ではありません", {u"X"}), u"'X' は整数ではありません");
  EXPECT_EQ(Format(u"(%d) %s %%", {u"5", u"a"}), u"(5) a %");
  EXPECT_EQ(Format(u"%s and %s", {u"one"}), u"one and %s");
}

TEST(TextHelpers, TrimRightAndAsciiCaseFolding) {
  EXPECT_EQ(TrimRight(u"DR4DD \t\r\n"), u"DR4DD");
  EXPECT_EQ(TrimRight(String(u"a\0\0", 3)), u"a");
  EXPECT_TRUE(SameTextAscii(u"dr4dd", u"DR4DD"));
  EXPECT_FALSE(SameTextAscii(u"DR4DD ", u"DR4DD"));
  EXPECT_FALSE(SameTextAscii(u"ｄ", u"Ｄ"));  // only ASCII letters fold
}

}  // namespace
