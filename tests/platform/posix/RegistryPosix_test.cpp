// The registry of the Linux build against the conformance suite: the keys written into a 64-bit
// prefix's system.reg in the forms Wine writes them, in the suite's order, as a hand or a tool
// that merged files may leave them.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/RegistryConformance.h"
#include "platform/posix/TempPrefix.h"

namespace {

using conformance::RegBytes;
using conformance::TestKey;
using conformance::TestValue;

std::string HexBytes(const RegBytes& data) {
  std::string hex;
  char byte[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(byte, sizeof byte, "%s%02x", i ? "," : "", data[i]);
    hex += byte;
  }
  return hex;
}

// The text of a string value stored with its terminating NUL and nothing after it; none when
// Wine would write the value as bytes.
std::optional<String> StoredText(const RegBytes& data) {
  if (data.size() < 2 || data.size() % 2 || data[data.size() - 2] || data.back()) return {};
  String text;
  for (size_t i = 0; i + 2 < data.size(); i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  }
  return text;
}

// A value's line: "name"= or @= and its data as Wine writes it.
std::string ValueLine(const TestValue& value) {
  std::string line = value.name.empty() ? "@=" : "\"" + testprefix::WineQuoted(value.name) + "\"=";
  const auto text = StoredText(value.data);
  char form[16];
  if (value.type == platform::REG_SZ_TYPE && text) {
    line += "\"" + testprefix::WineQuoted(*text) + "\"";
  } else if (value.type == platform::REG_EXPAND_SZ_TYPE && text) {
    line += "str(2):\"" + testprefix::WineQuoted(*text) + "\"";
  } else if (value.type == platform::REG_DWORD_TYPE && value.data.size() == 4) {
    std::snprintf(form, sizeof form, "dword:%02x%02x%02x%02x", value.data[3], value.data[2],
                  value.data[1], value.data[0]);
    line += form;
  } else if (value.type == platform::REG_BINARY_TYPE) {
    line += "hex:" + HexBytes(value.data);
  } else {
    std::snprintf(form, sizeof form, "hex(%x):", value.type);
    line += form + HexBytes(value.data);
  }
  return line + "\n";
}

class PosixRegistryWorld {
 public:
  platform::IRegistry& Registry() { return platform::IRegistry::Native(); }
  String Base() const { return u"Software\\DR4RecoveryTest"; }
  void Build(const std::vector<TestKey>& entries) {
    // Wine keeps the 32-bit view of Software under Wow6432Node.
    std::string keys;
    for (const TestKey& entry : entries) {
      const String path = (entry.view32 ? u"Software\\Wow6432Node\\DR4RecoveryTest\\"
                                        : u"Software\\DR4RecoveryTest\\") +
                          entry.path;
      // Section names escape their backslashes as texts do: [Software\\Vendor].
      keys += "\n[" + testprefix::WineQuoted(path) + "] 1797307444\n#time=1dd8c4952c8aa58\n";
      for (const TestValue& value : entry.values) keys += ValueLine(value);
    }
    prefix_.WriteSystemReg("win64", keys);
  }

 private:
  testprefix::TempPrefix prefix_;
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Posix, RegistryConformance, PosixRegistryWorld);
}  // namespace conformance
