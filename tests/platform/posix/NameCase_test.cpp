// Names compare as Windows compares them: by the system's upper case, unit by unit.
#include "posix/NameCase.h"

#include <gtest/gtest.h>

namespace {

using platform::posix::SameName;
using platform::posix::UpcaseForNames;
using platform::posix::UpcaseName;

// One row of the table: the unit given, the upper case expected for it, and the text a failure
// prints. A unit that must be left alone has the same value in both fields, so the table also
// catches a mapping that changes too much.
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
    // Compared as int, so that a failure shows the two units as plain numbers.
    EXPECT_EQ(static_cast<int>(UpcaseForNames(c.unit)), static_cast<int>(c.upper)) << c.what;
  }
}

TEST(NameCase, NamesCompareUnitByUnitByTheirUpperCase) {
  // A pair differs when its lengths differ or when two units at the same place upcase differently.
  // The sharp s stays one unit, which leaves six units against the seven of STRASSE.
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
  // Units without an upper case, here the katakana and the backslash, pass through in place, as
  // does the capital at the end.
  EXPECT_EQ(UpcaseName(u"ドライブｃ\\Ā"), u"ドライブＣ\\Ā");
}

}  // namespace
