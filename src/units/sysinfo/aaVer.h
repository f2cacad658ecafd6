// The version of one of the family's systems: a year, a month and a release suffix, with the
// family's three notations of it:
//   compact:       201610A
//   year-month:    2016年10月版A   (VersionString; years before 2000 read in the DOS notation)
//   DOS:           第16.10版A      (DosVersionString)
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "base/ssText.h"
#include "vcl/Classes.h"

class TaaVersion : public TObject {
 public:
  // Empty display text, then SetVersion(VersionYYYYMMA). A year or month that does not convert
  // raises EConvertError.
  explicit TaaVersion(StringView VersionYYYYMMA);

  // Empty display text, then the given text written as VersionString. T names the class to
  // construct: TaaVersion or a class derived from it with a public constructor taking
  // (FromVersionString, StringView) that passes both on to TaaVersion's.
  template <class T = TaaVersion>
  static std::unique_ptr<T> CreateFromVersionString(StringView VersionString) {
    static_assert(std::is_base_of_v<TaaVersion, T>, "a version class derives from TaaVersion");
    return std::unique_ptr<T>(new T(FromVersionString{}, VersionString));
  }

  // Virtual operations, in slot order.
  virtual String DosVersionString() const;
  virtual void SetDosVersionString(StringView Value);

  // Parses the compact form: 4 characters of year, 2 of month, then the release suffix.
  void SetVersion(StringView YYYYMMA);
  // -1 when this version comes first, 1 when CompareVersion does, 0 when equal; the display text
  // takes no part.
  int32_t Compare(const TaaVersion& CompareVersion) const;
  // Year and month are both non-zero.
  bool IsGoodVersion() const;
  // Copies Source through its VersionString, then its stored display text.
  void Assign(const TaaVersion& Source);
  // The empty version and an empty display text.
  void Clear();

  String VersionString() const;
  // Parses the year-month or the DOS notation; anything else gives the empty version.
  void SetVersionString(StringView Value);
  // The display text when one is set, otherwise VersionString.
  String DispVersionString() const;
  void SetDispVersionString(StringView Value);

  int32_t VersionYYYY() const { return FVersionYYYY; }
  int32_t VersionMM() const { return FVersionMM; }
  const String& ReleaseNo() const { return FReleaseNo; }

 protected:
  // Selects the constructor behind CreateFromVersionString.
  struct FromVersionString {};
  TaaVersion(FromVersionString, StringView VersionString);

  // Every write of a version replaces year, month and release suffix together; the display text
  // changes only through SetDispVersionString, Assign, Clear and the constructors.
  int32_t FVersionYYYY = 0;
  int32_t FVersionMM = 0;
  String FReleaseNo;
  String FDispVersionString;
};
