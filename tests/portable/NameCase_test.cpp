// Names compare as Windows compares them: by the system's upper case, unit by unit; and they sort
// as Wine keeps registry keys, by the lower case that the same table gives.
#include "portable/NameCase.h"

#include <gtest/gtest.h>

namespace {

using platform::posix::CompareNames;
using platform::posix::LowercaseForNames;
using platform::posix::SameName;
using platform::posix::UpcaseForNames;
using platform::posix::UpcaseName;

struct UpcaseCase {
  char16_t unit;
  char16_t upper;
  const char* what;
};

// Answers of Windows itself, script by script, with the units it leaves alone on purpose.
const UpcaseCase kUpcase[] = {
    {u'a', u'A', "ASCII"},
    {u'Z', u'Z', "ASCII capital"},
    {u'_', u'_', "ASCII punctuation"},
    {u'\u00B5', u'\u00B5', "micro sign stays"},
    {u'\u00E9', u'\u00C9', "Latin-1"},
    {u'\u00F7', u'\u00F7', "division sign stays"},
    {u'\u00FF', u'\u0178', "y with diaeresis"},
    {u'\u0101', u'\u0100', "Latin Extended-A, even run"},
    {u'\u013A', u'\u0139', "Latin Extended-A, odd run"},
    {u'\u0131', u'\u0131', "dotless i stays"},
    {u'\u017F', u'\u017F', "long s stays"},
    {u'\u03AC', u'\u0386', "Greek with tonos"},
    {u'\u03C2', u'\u03C2', "final sigma stays"},
    {u'\u03CA', u'\u03AA', "Greek with dialytika"},
    {u'\u0450', u'\u0400', "Cyrillic"},
    {u'\u0561', u'\u0531', "Armenian"},
    {u'\uFF41', u'\uFF21', "full-width Latin"},
    {u'\u3042', u'\u3042', "hiragana"},
    {u'\u6F22', u'\u6F22', "kanji"},
    {char16_t{0xD83D}, char16_t{0xD83D}, "surrogate"},
    {u'\uFFFF', u'\uFFFF', "last unit"},
};

TEST(NameCase, UpcasesAsWindows) {
  for (const UpcaseCase& c : kUpcase) {
    EXPECT_EQ(static_cast<int>(UpcaseForNames(c.unit)), static_cast<int>(c.upper)) << c.what;
  }
}

TEST(NameCase, NamesCompareUnitByUnitByTheirUpperCase) {
  struct Case {
    StringView a, b;
    bool same;
  } cases[] = {
      {u"Software", u"SOFTWARE", true},
      {u"ＤＲ４データ", u"ｄｒ４データ", true},
      {u"Ĺiste", u"ĺISTE", true},
      {u"Straße", u"STRASSE", false},  // no unit becomes two
      {u"file", u"fıle", false},
      {u"abc", u"abcd", false},
      {u"", u"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameName(c.a, c.b), c.same) << StringToUtf8(c.a) << " / " << StringToUtf8(c.b);
  }
  EXPECT_EQ(UpcaseName(u"ドライブｃ\\Ā"), u"ドライブＣ\\Ā");
}

// The lower case is the table read backwards, so sameness by either case is one relation, and the
// order never splits names that compare the same.
TEST(NameCase, EveryUnitSharesItsLowerCaseExactlyWithTheUnitsOfItsUpperCase) {
  for (unsigned c = 0; c < 0x10000; ++c) {
    const auto unit = static_cast<char16_t>(c);
    const char16_t upper = UpcaseForNames(unit);
    ASSERT_EQ(LowercaseForNames(unit), LowercaseForNames(upper)) << std::hex << c;
    ASSERT_EQ(UpcaseForNames(LowercaseForNames(unit)), upper) << std::hex << c;
  }
  EXPECT_EQ(LowercaseForNames(u'A'), u'a');
  EXPECT_EQ(LowercaseForNames(u'\u0178'), u'\u00FF');
  EXPECT_EQ(LowercaseForNames(u'\u01C4'), u'\u01C6');
  EXPECT_EQ(LowercaseForNames(u'\u01C5'), u'\u01C5');  // title case has no lower case of its own
  EXPECT_EQ(LowercaseForNames(u'\u0130'), u'\u0130');
}

// Orders Wine answers for subkeys made in the opposite order: each pair apart by lower case where
// the upper case or the plain units would order them the other way.
TEST(NameCase, NamesSortUnitByUnitByTheirLowerCase) {
  const struct Case {
    StringView before, after;
  } cases[] = {
      {u"_u", u"A"},  // '_' lies between the capitals and the small letters
      {u"[", u"a"},
      {u"`", u"B"},
      {u"A", u"a!"},  // a name before the longer names it begins
      {u"a_", u"AA"},
      {u"I", u"Zeta"},
      {u"\u00DF", u"\u00C4"},      // ß before Ä (ä)
      {u"\u00E4", u"\u00C5"},      // ä before Å (å)
      {u"\u00FF", u"\u0100"},      // ÿ before Ā (ā), though Ÿ comes after Ā
      {u"\u01C5", u"\u01C4"},      // ǅ before Ǆ (ǆ)
      {u"\u03C2", u"\u03A3"},      // ς before Σ (σ)
      {u"\U0002000B", u"\uFF71"},  // code units, not code points
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.before) + " / " + StringToUtf8(c.after));
    EXPECT_LT(CompareNames(c.before, c.after), 0);
    EXPECT_GT(CompareNames(c.after, c.before), 0);
  }
  for (StringView same : {u"Software", u"\u00C4rger", u"\u01C4", u""}) {
    EXPECT_EQ(CompareNames(same, UpcaseName(same)), 0) << StringToUtf8(same);
  }
  EXPECT_NE(CompareNames(u"\u01C5", u"\u01C4"), 0);
}

}  // namespace
