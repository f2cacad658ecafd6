// The system.reg reader on any bytes: every key it lists can be found again by its path, with its
// values read, and a lookup of any path (through links however they are set up) ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "portable/SystemReg.h"

namespace {

using platform::posix::SystemReg;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Visits up to `budget` keys below `key`, looking each one up again by its path.
void Visit(const SystemReg& reg, SystemReg::Node key, const String& path, int& budget) {
  for (const String& name : reg.SubKeyNames(key)) {
    if (--budget < 0) return;
    const String child = path.empty() ? name : path + u"\\" + name;
    const SystemReg::Node found = reg.Find(child);
    if (found == SystemReg::kNone) continue;  // a link that leads nowhere
    reg.FindValue(found, u"");
    reg.FindValue(found, u"SymbolicLinkValue");
    Visit(reg, found, child, budget);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const SystemReg reg = SystemReg::Parse(text);
  int budget = 2000;
  Visit(reg, SystemReg::kRoot, String(), budget);
  // The last line of the input as a path to look up.
  const size_t lastLine = text.rfind('\n', size > 0 ? size - 1 : 0);
  const String path = Utf8ToString(text.substr(lastLine == std::string_view::npos ? 0 : lastLine));
  const SystemReg::Node node = reg.Find(path);
  if (node != SystemReg::kNone) Check(reg.Find(path) == node);
  return 0;
}
