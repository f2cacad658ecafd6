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

void CheckRoundTrip(const TaaVersion& version) {
  if (!version.IsGoodVersion()) return;
  Check(TaaVersion::CreateFromVersionString(version.VersionString())->Compare(version) == 0);
  const auto dos = TaaVersion::CreateFromVersionString(u"");
  dos->SetDosVersionString(version.DosVersionString());
  Check(dos->Compare(version) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const String text = Utf8ToString(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    TaaVersion compact(text);
    CheckRoundTrip(compact);
  } catch (const EConvertError&) {
    // A year or month that is not a number: the parser's documented error.
  }
  const auto fromText = TaaVersion::CreateFromVersionString(text);
  CheckRoundTrip(*fromText);
  const auto dos = TaaVersion::CreateFromVersionString(u"");
  dos->SetDosVersionString(text);
  CheckRoundTrip(*dos);
  return 0;
}
