// The version value parser on any text: each notation parses without fault, and a version that
// reads as good writes a text that reads back as the same version.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/ssExcept.h"
#include "sysinfo/aaVer.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A version reads back from each notation that can hold it: the year-month notation four-digit
// years from 2000, the DOS notation two-digit years 1980 to 2079; months of two digits.
void CheckRoundTrip(const TaaVersion& version) {
  const int32_t year = version.VersionYYYY();
  const int32_t month = version.VersionMM();
  if (!version.IsGoodVersion() || month < 1 || month > 99) return;
  if (year >= 2000 && year <= 9999) {
    Check(TaaVersion::CreateFromVersionString(version.VersionString())->Compare(version) == 0);
  }
  if (year >= 1980 && year <= 2079) {
    const auto dos = TaaVersion::CreateFromVersionString(u"");
    dos->SetDosVersionString(version.DosVersionString());
    Check(dos->Compare(version) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const String text = Utf8ToString(std::string_view(reinterpret_cast<const char*>(data), size));
  // Each notation raises EConvertError for a year or month in it that is not a number, as the
  // units document; text in neither notation reads as the empty version.
  try {
    TaaVersion compact(text);
    CheckRoundTrip(compact);
  } catch (const EConvertError&) {
  }
  try {
    CheckRoundTrip(*TaaVersion::CreateFromVersionString(text));
  } catch (const EConvertError&) {
  }
  try {
    const auto dos = TaaVersion::CreateFromVersionString(u"");
    dos->SetDosVersionString(text);
    CheckRoundTrip(*dos);
  } catch (const EConvertError&) {
  }
  return 0;
}
