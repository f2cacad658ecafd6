/*
 * Converts a version between its notations, with the compact form as the one way in:
 * SetVersionString and SetDosVersionString rewrite their text to it, and SetVersion alone fills
 * year, month and suffix. The positions given to SafeCopy count from 1. VersionString and
 * DosVersionString build the text back from the fields, and Assign copies through that text
 * instead of field by field.
 */
#include "sysinfo/aaVer.h"

#include <limits>

#include "common/ssStrUtils.h"

namespace {

constexpr int32_t kRest = std::numeric_limits<int32_t>::max();

// The integer right-aligned in 4 characters, as "%4d" formats it.
String Width4(int32_t Value) {
  String text = IntToStr(Value);
  if (text.size() < 4) text.insert(0, 4 - text.size(), u' ');
  return text;
}

// The month as "%d", preceded by "0" when that is shorter than 2 characters.
String Month2(int32_t Value) {
  String text = IntToStr(Value);
  if (text.size() < 2) text.insert(0, u"0");
  return text;
}

// The compact form of a DOS notation 第YY.MM版R: the century is 20 for the years 00 to 79 and 19
// for 80 to 99, judged by the character code of the first year digit.
String DosToCompact(StringView V) {
  // 第16.10版A gives "20" + "16" + "10" + "A" = "201610A"; 第98.04版 gives "199804".
  String compact = SafeCopy(V, 2, 1) < u"8" ? u"20" : u"19";
  compact += SafeCopy(V, 2, 2);
  compact += SafeCopy(V, 5, 2);
  if (V.size() > 7) compact += SafeCopy(V, 8, kRest);
  return compact;
}

}  // namespace

TaaVersion::TaaVersion(StringView VersionYYYYMMA) {
  SetVersion(VersionYYYYMMA);
}

TaaVersion::TaaVersion(FromVersionString, StringView VersionString) {
  SetVersionString(VersionString);
}

void TaaVersion::SetVersion(StringView YYYYMMA) {
  const String text = TrimRight(YYYYMMA);
  // Cleared before converting, so a text shorter than 6 characters, or a year or month that
  // raises, leaves a version that IsGoodVersion rejects.
  FVersionYYYY = 0;
  FVersionMM = 0;
  FReleaseNo.clear();
  if (text.size() < 6) return;
  FVersionYYYY = StrToInt(SafeCopy(text, 1, 4));
  FVersionMM = StrToInt(SafeCopy(text, 5, 2));
  if (text.size() >= 7) FReleaseNo = SafeCopy(text, 7, kRest);
}

int32_t TaaVersion::Compare(const TaaVersion& CompareVersion) const {
  auto sign = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
  if (FVersionYYYY != CompareVersion.FVersionYYYY) {
    return sign(FVersionYYYY, CompareVersion.FVersionYYYY);
  }
  if (FVersionMM != CompareVersion.FVersionMM) return sign(FVersionMM, CompareVersion.FVersionMM);
  // Suffixes compare as text, so none comes before "A", and "10" comes before "9".
  return sign(FReleaseNo, CompareVersion.FReleaseNo);
}

bool TaaVersion::IsGoodVersion() const {
  return FVersionYYYY != 0 && FVersionMM != 0;
}

void TaaVersion::Assign(const TaaVersion& Source) {
  // An empty Source writes its blank form "    年  月版", whose digits are blanks; SetVersion trims
  // them away and this version becomes empty too.
  SetVersionString(Source.VersionString());
  FDispVersionString = Source.FDispVersionString;
}

void TaaVersion::Clear() {
  SetVersion(u"");
  FDispVersionString.clear();
}

String TaaVersion::VersionString() const {
  if (!IsGoodVersion()) return u"    年  月版";
  if (FVersionYYYY < 2000) return DosVersionString();
  return SafeCopy(Width4(FVersionYYYY), 1, 4) + u"年" + Month2(FVersionMM) + u"月版" + FReleaseNo;
}

void TaaVersion::SetVersionString(StringView Value) {
  // Only the marks are checked here; digits that do not convert still raise from SetVersion.
  if (SafeCopy(Value, 1, 1) == u"第" && SafeCopy(Value, 4, 1) == u"." &&
      SafeCopy(Value, 7, 1) == u"版") {
    SetVersion(DosToCompact(Value));
  } else if (SafeCopy(Value, 5, 1) == u"年" && SafeCopy(Value, 8, 2) == u"月版") {
    SetVersion(SafeCopy(Value, 1, 4) + SafeCopy(Value, 6, 2) + SafeCopy(Value, 10, kRest));
  } else {
    SetVersion(u"");
  }
}

String TaaVersion::DosVersionString() const {
  if (!IsGoodVersion()) return u"第  .  版";
  return u"第" + SafeCopy(Width4(FVersionYYYY), 3, 2) + u"." + Month2(FVersionMM) + u"版" +
         FReleaseNo;
}

void TaaVersion::SetDosVersionString(StringView Value) {
  // Value is expected in the DOS notation: the digits are taken by position.
  SetVersion(Value.empty() ? String() : DosToCompact(Value));
}

String TaaVersion::DispVersionString() const {
  return FDispVersionString.empty() ? VersionString() : FDispVersionString;
}

void TaaVersion::SetDispVersionString(StringView Value) {
  FDispVersionString = Value;
}
