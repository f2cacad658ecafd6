/*
 * Pins down how TaaVersion reads a year, month and release suffix from three notations (compact
 * digits, a form with a four-digit year, a DOS form with a two-digit year) and writes the last two
 * back. Objects come from compact text, from the version-string factory, or from RawVersion, and
 * ExpectVersion then compares the three fields. Failing conversions go through
 * ExpectConversionError, which matches the exact message. Display text is separate state: once set
 * it hides the computed notation and outlives later version writes, until it is emptied, cleared
 * or replaced by Assign.
 */
#include "sysinfo/aaVer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/ssExcept.h"
#include "support/Matchers.h"

namespace {

// A version whose fields a test sets directly, for values no notation can carry.
class RawVersion : public TaaVersion {
 public:
  // The base is built from empty text first, so nothing is parsed and the assignments below put in
  // values unchecked, such as month 123 or year -5.
  RawVersion(int32_t year, int32_t month, StringView release = u"") : TaaVersion(u"") {
    FVersionYYYY = year;
    FVersionMM = month;
    FReleaseNo = release;
  }
};

// Narrow text lets the expectations compare against plain literals, which must therefore be
// encoded as UTF-8.
std::string Utf8(StringView text) {
  return StringToUtf8(text);
}

void ExpectVersion(const TaaVersion& v, int32_t year, int32_t month, StringView release) {
  EXPECT_EQ(v.VersionYYYY(), year);
  EXPECT_EQ(v.VersionMM(), month);
  EXPECT_EQ(Utf8(v.ReleaseNo()), Utf8(release));
}

TEST(TaaVersion, ParsesEveryNotation) {
  using Write = void (TaaVersion::*)(StringView);
  // Member pointers let one table drive all three setters, so the same text can be tried on two of
  // them.
  const Write compact = &TaaVersion::SetVersion;
  const Write yearMonth = &TaaVersion::SetVersionString;
  const Write dos = &TaaVersion::SetDosVersionString;
  struct Case {
    // Compact text is cut by position: four characters of year, two of month, the rest release. "
    // 501" gives year 5 and month 1, while "20161" is too short and gives the empty version.
    // Trailing blanks and control characters are dropped but leading ones stay, so "201610 B "
    // keeps " B". The explicit length 13 is needed to carry the final NUL into the string.
    String input;
    // SetVersionString needs the exact marks and widths, otherwise the version ends up empty.
    // SetDosVersionString goes by position alone, so "X16Y10Z" still reads as 2016/10.
    Write write;
    // Two-digit years from 80 to 99 belong to the 1900s and 00 to 79 to the 2000s: 80 gives 1980,
    // 79 gives 2079.
    int32_t year, month;
    const char16_t* release;
  } cases[] = {
      {u"201610", compact, 2016, 10, u""},
      {String(u"201610A  \t\r\n\0", 13), compact, 2016, 10, u"A"},
      {u"1998041", compact, 1998, 4, u"1"},
      {u"20161", compact, 0, 0, u""},
      {u"201610 B ", compact, 2016, 10, u" B"},
      {u"   501", compact, 5, 1, u""},
      {u"2016年10月版", yearMonth, 2016, 10, u""},
      {u"2016年10月版B", yearMonth, 2016, 10, u"B"},
      {u"2016年1月版", yearMonth, 0, 0, u""},
      {u"2016年123月版", yearMonth, 0, 0, u""},
      {u"第16.10版", yearMonth, 2016, 10, u""},
      {u"第16.10版", dos, 2016, 10, u""},
      {u"第16.10版A", yearMonth, 2016, 10, u"A"},
      {u"第16.10版A", dos, 2016, 10, u"A"},
      {u"第98.04版", yearMonth, 1998, 4, u""},
      {u"第80.04版", yearMonth, 1980, 4, u""},
      {u"第79.04版", yearMonth, 2079, 4, u""},
      {u"第00.01版", yearMonth, 2000, 1, u""},
      {u"    年  月版", yearMonth, 0, 0, u""},
      {u"第  .  版", yearMonth, 0, 0, u""},
      {u"", yearMonth, 0, 0, u""},
      {u"", dos, 0, 0, u""},
      {u"2016/10", yearMonth, 0, 0, u""},
      {u"第16.10", yearMonth, 0, 0, u""},
      {u"X16Y10Z", dos, 2016, 10, u""},
      {u"X16Y10ZAB", dos, 2016, 10, u"AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.input));
    TaaVersion v(u"201203X");  // every write replaces all three fields
    (v.*c.write)(c.input);
    ExpectVersion(v, c.year, c.month, c.release);
  }
}

TEST(TaaVersion, WritesBothNotations) {
  struct Case {
    int32_t year, month;
    const char16_t* release;
    // VersionString uses the four-digit form for years from 2000 and falls back to the DOS form
    // below that, as 1998 and 5 show. A zero year or month blanks the whole text and drops the
    // release.
    const char16_t* yearMonth;
    // The year is cut to its first four characters before the last two are taken, so 12345 becomes
    // "1234" and then "34", not "45". The month is padded to two places but never cut.
    const char16_t* dos;
  } cases[] = {
      {2016, 10, u"", u"2016年10月版", u"第16.10版"},
      {2016, 4, u"A", u"2016年04月版A", u"第16.04版A"},
      {1998, 12, u"", u"第98.12版", u"第98.12版"},
      {2016, 0, u"", u"    年  月版", u"第  .  版"},
      {0, 10, u"B", u"    年  月版", u"第  .  版"},
      {2016, 123, u"", u"2016年123月版", u"第16.123版"},
      {12345, 1, u"", u"1234年01月版", u"第34.01版"},
      {5, 1, u"", u"第 5.01版", u"第 5.01版"},
      {-5, 1, u"", u"第-5.01版", u"第-5.01版"},
      {2000, -1, u"", u"2000年-1月版", u"第00.-1版"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "/" << c.month);
    RawVersion v(c.year, c.month, c.release);
    EXPECT_EQ(Utf8(v.VersionString()), Utf8(c.yearMonth));
    EXPECT_EQ(Utf8(v.DosVersionString()), Utf8(c.dos));
  }
}

TEST(TaaVersion, NotationThatCannotCarryTheValueGivesTheEmptyVersion) {
  TaaVersion v(u"");
  // The three-digit month is written in full as "2016年123月版", which no longer fits the pattern the
  // reader expects.
  v.SetVersionString(RawVersion(2016, 123).VersionString());
  ExpectVersion(v, 0, 0, u"");
}

TEST(TaaVersion, AssignGoesThroughTheNotation) {
  struct Case {
    int32_t year, month;
    // Assign writes the source as text and reads it back, so years below 2000 pass through two
    // digits: 1979 becomes "79" and returns as 2079.
    int32_t assignedYear;
  } cases[] = {{1979, 4, 2079}, {1980, 4, 1980}, {2016, 10, 2016}, {1999, 12, 1999}};
  for (const Case& c : cases) {
    RawVersion source(c.year, c.month, u"C");
    TaaVersion target(u"201001");
    target.Assign(source);
    ExpectVersion(target, c.assignedYear, c.month, u"C");
  }
}

TEST(TaaVersion, AssignCopiesTheStoredDisplayTextEvenWhenEmpty) {
  TaaVersion source(u"201610");
  TaaVersion target(u"201001");
  target.SetDispVersionString(u"old");
  target.Assign(source);
  // The source has no stored display text, and that emptiness replaces "old", so the target shows
  // its computed notation again.
  EXPECT_EQ(Utf8(target.DispVersionString()), "2016年10月版");
  source.SetDispVersionString(u"見本");
  target.Assign(source);
  EXPECT_EQ(Utf8(target.DispVersionString()), "見本");
}

// Runs an operation that must fail with the conversion error for the given text.
void ExpectConversionError(const std::function<void()>& operation, StringView offending) {
  // The message quotes only the piece that failed to convert, including any century put in front
  // of it, not the whole input.
  EXPECT_THAT(operation,
              Raises<EConvertError>(u"'" + String(offending) + u"' は整数ではありません"))
      << Utf8(offending);
}

TEST(TaaVersion, AssignOfAYearTheNotationCannotCarryFails) {
  RawVersion source(5, 1);
  TaaVersion target(u"201610");
  // Year 5 is written as " 5", and the reader puts "20" before it, giving "20 5". The target was
  // already cleared by then, so its old 2016/10 is lost.
  ExpectConversionError([&] { target.Assign(source); }, u"20 5");
  ExpectVersion(target, 0, 0, u"");
}

TEST(TaaVersion, ConversionErrorsLeaveTheFieldsClearedSoFar) {
  TaaVersion v(u"201610A");
  v.SetDispVersionString(u"表示");
  ExpectConversionError([&] { v.SetVersion(u"20X610"); }, u"20X6");
  ExpectVersion(v, 0, 0, u"");

  v.SetVersion(u"201610A");
  // The year is stored before the month is converted, so 2016 remains while the month stays 0 and
  // the release "Z" is never reached.
  ExpectConversionError([&] { v.SetVersion(u"2016XYZ"); }, u"XY");
  ExpectVersion(v, 2016, 0, u"");
  EXPECT_FALSE(v.IsGoodVersion());
  EXPECT_EQ(Utf8(v.DispVersionString()), "表示");
}

TEST(TaaVersion, ConstructorsRaiseTheConversionError) {
  // Six characters are enough to be parsed, unlike "20161", so the bad month raises instead of
  // giving the empty version.
  ExpectConversionError([] { TaaVersion v(u"20161X"); }, u"1X");
  ExpectConversionError([] { TaaVersion::CreateFromVersionString(u"第1X.10版"); }, u"201X");
}

TEST(TaaVersion, CompareOrdersYearMonthThenReleaseByCode) {
  struct Case {
    const char16_t* left;
    const char16_t* right;
    // The result is exactly -1, 0 or 1. "A" sorts before "a" by character code, and "-00112" reads
    // as year -1, month 12.
    int32_t expected;
  } cases[] = {
      {u"201610A", u"201610a", -1}, {u"201610", u"201610A", -1}, {u"201610AB", u"201610A", 1},
      {u"201512", u"201601", -1},   {u"201611", u"201610Z", 1},  {u"201610A", u"201610A", 0},
      {u"-00112", u"000101", -1},   {u"201610", u"201610", 0},
  };
  for (const Case& c : cases) {
    TaaVersion left(c.left);
    TaaVersion right(c.right);
    // Display text must not influence the order.
    right.SetDispVersionString(u"ignored");
    EXPECT_EQ(left.Compare(right), c.expected) << Utf8(c.left) << " vs " << Utf8(c.right);
    EXPECT_EQ(right.Compare(left), -c.expected);
  }
}

TEST(TaaVersion, IsGoodNeedsYearAndMonth) {
  EXPECT_TRUE(TaaVersion(u"201610").IsGoodVersion());
  EXPECT_FALSE(TaaVersion(u"201600").IsGoodVersion());
  EXPECT_FALSE(TaaVersion(u"000010").IsGoodVersion());
  EXPECT_FALSE(TaaVersion(u"").IsGoodVersion());
}

TEST(TaaVersion, DisplayTextFollowsVersionStringUntilSet) {
  TaaVersion v(u"201610");
  EXPECT_EQ(Utf8(v.DispVersionString()), "2016年10月版");
  v.SetDispVersionString(u"平成28年10月版");
  v.SetVersion(u"201704");
  EXPECT_EQ(Utf8(v.DispVersionString()), "平成28年10月版");
  ExpectVersion(v, 2017, 4, u"");
  // Emptying the stored text makes the display follow the version again, now 2017/04.
  v.SetDispVersionString(u"");
  EXPECT_EQ(Utf8(v.DispVersionString()), "2017年04月版");
}

TEST(TaaVersion, ClearGivesTheEmptyNotationsThatReadBackEmpty) {
  TaaVersion v(u"201610A");
  v.SetDispVersionString(u"表示");
  v.Clear();
  ExpectVersion(v, 0, 0, u"");
  EXPECT_EQ(Utf8(v.DispVersionString()), "    年  月版");
  const String yearMonth = v.VersionString();
  const String dos = v.DosVersionString();
  EXPECT_EQ(Utf8(dos), "第  .  版");
  // SetVersionString has to accept both blank forms, since either can be written by an empty
  // version.
  for (const String& text : {yearMonth, dos}) {
    TaaVersion back(u"201610");
    back.SetVersionString(text);
    ExpectVersion(back, 0, 0, u"");
  }
  TaaVersion back(u"201610");
  back.SetDosVersionString(dos);
  ExpectVersion(back, 0, 0, u"");
}

// A version class with its own DOS notation, constructed through the class-level factory.
class MarkedDos : public TaaVersion {
 public:
  // The tag selects the base constructor that reads version-string notation rather than compact
  // digits.
  MarkedDos(FromVersionString tag, StringView text) : TaaVersion(tag, text) {}
  String DosVersionString() const override { return u"[" + TaaVersion::DosVersionString() + u"]"; }
};

TEST(TaaVersion, FactoryBuildsTheNamedClassAndVersionStringUsesItsDosNotation) {
  auto plain = TaaVersion::CreateFromVersionString(u"第98.04版B");
  ExpectVersion(*plain, 1998, 4, u"B");
  EXPECT_TRUE(plain->DispVersionString() == plain->VersionString());

  std::unique_ptr<MarkedDos> old = TaaVersion::CreateFromVersionString<MarkedDos>(u"第98.04版");
  // For 1998 VersionString calls the virtual DosVersionString, so the override's brackets appear;
  // 2016 takes the four-digit form and bypasses it.
  EXPECT_EQ(Utf8(old->VersionString()), "[第98.04版]");
  std::unique_ptr<MarkedDos> recent = TaaVersion::CreateFromVersionString<MarkedDos>(u"第16.04版");
  EXPECT_EQ(Utf8(recent->VersionString()), "2016年04月版");
}

}  // namespace
