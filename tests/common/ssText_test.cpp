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

// The places where Windows' code page 932 goes beyond plain Shift-JIS, and the edges of a lead
// byte; the same answers from every build.
TEST(AnsiCodePage, WindowsExtensionsAndLeadByteEdges) {
  struct Case {
    std::string ansi;
    String text;
  } cases[] = {
      {"\x80", u"\u0080"},
      {"\xA0", u"\uF8F0"},
      {"\xFD\xFE\xFF", u"\uF8F1\uF8F2\uF8F3"},
      {"\x5C\x7E", u"\\~"},
      {"\x87\x40", u"\u2460"},  // NEC special character: circled one
      {"\xFA\x40", u"\u2170"},  // IBM extension: small roman one
      {"\xED\x40", u"\u7E8A"},  // NEC-selected IBM extension
      {std::string("\x81\0x", 3), String(u"\u30FB\0x", 3)},
      {"\x81", u"\u30FB"},           // lead byte ending the text
      {"\x81\x20x", u"\u30FBx"},     // a bad pair is one mark
      {"\x81\x81\x40", u"\uFF1D@"},  // pairs are taken from the left
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToString(c.ansi), c.text) << testing::PrintToString(c.ansi);
  }
  struct Back {
    String text;
    std::string ansi;
  } backs[] = {
      {u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3", "\x80\xA0\xFD\xFE\xFF"},
      {u"\u2170", "\xFA\x40"},  // the IBM form, not the NEC-selected one
      {u"\uFFE2", "\x81\xCA"},  // not sign: the JIS form
      {u"\u00A5", "?"},         // no best fit to a backslash
      {u"\xD800"
       u"AB",
       "?AB"},  // a lone surrogate is one mark and takes nothing with it
      {u"\xDC00"
       u"AB",
       "?AB"},
      {u"\xD83D\xDE00"
       u"A",
       "??A"},  // each half of a pair
  };
  for (const auto& c : backs) {
    EXPECT_EQ(StringToAnsi(c.text), c.ansi) << StringToUtf8(c.text);
  }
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
