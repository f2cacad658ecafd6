// Code page 932 conversion on any input: decoding any bytes gives text that encodes and decodes
// back to itself, and any text of characters the code page holds round-trips exactly, as the
// Windows functions round-trip it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::ICodePage& cp = platform::ICodePage::Native();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string text = cp.ToText(bytes);
  Check(text.size() <= bytes.size());
  Check(cp.ToText(cp.ToAnsi(text)) == text);

  // The same bytes read as UTF-16 units: those the code page holds come back unchanged.
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    const std::string ansi = cp.ToAnsi(std::u16string(1, unit));
    Check(!ansi.empty() && ansi.size() <= 2);
    if (ansi != "?" || unit == u'?') units.push_back(unit);
  }
  const std::string ansi = cp.ToAnsi(units);
  Check(cp.ToText(ansi) == units);
  for (size_t i = 0; i < ansi.size(); ++i) {
    // Every lead byte the encoder writes has its trail byte.
    if (cp.IsLeadByte(static_cast<uint8_t>(ansi[i]))) Check(++i < ansi.size());
  }
  return 0;
}
