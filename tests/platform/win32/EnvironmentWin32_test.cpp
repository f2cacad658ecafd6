// Environment variables of the Windows build against the conformance suite, set in the process's
// own environment through the Win32 API.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/EnvironmentConformance.h"
#include "platform/win32/Win32TestSupport.h"

namespace {

class Win32EnvironmentWorld {
 public:
  platform::IEnvironment& Environment() { return platform::IEnvironment::Native(); }
  void Set(StringView name, StringView value) {
    variables_.push_back(
        std::make_unique<win32test::ScopedVariable>(StringToUtf8(name), StringToUtf8(value)));
  }

 private:
  std::vector<std::unique_ptr<win32test::ScopedVariable>> variables_;
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, EnvironmentConformance, Win32EnvironmentWorld);
}  // namespace conformance
