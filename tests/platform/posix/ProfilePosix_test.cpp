// The profile files of the Linux build against the conformance suite, in a folder on drive C of a
// prefix of the test's own.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ProfileConformance.h"
#include "platform/posix/TempPrefix.h"

namespace {

class PosixProfileWorld {
 public:
  PosixProfileWorld() { std::filesystem::create_directories(prefix_.OnDriveC(u"Test")); }

  platform::IProfile& Profile() { return platform::IProfile::Native(); }
  String PathOf(StringView name) const { return u"C:\\Test\\" + String(name); }
  String InMissingFolder() const { return u"C:\\Test\\Missing\\a.ini"; }

 private:
  testprefix::TempPrefix prefix_;
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Posix, ProfileConformance, PosixProfileWorld);
}  // namespace conformance
