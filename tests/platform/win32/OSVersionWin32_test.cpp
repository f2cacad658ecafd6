// The version answers of the Windows build against the real version functions: the conformance
// suite, and TssOSVer checked against the version the system keeps in its registry.
#include <gtest/gtest.h>

#include "base/ssExcept.h"
#include "env/ssOSVer.h"
#include "platform/OSVersionConformance.h"
#include "vcl/Registry.h"

namespace {

// The version functions of the system's "KERNEL32.DLL". The 64-bit build runs only on a 64-bit
// system.
class Win32OSVersionWorld {
 public:
  platform::IOSVersion& Versions() { return platform::IOSVersion::Native(); }
  platform::LibProc Proc(const char* name) { return kernel32_.Proc(name); }
  bool SixtyFourBit() const { return true; }

 private:
  platform::UniqueLibrary kernel32_{u"KERNEL32.DLL"};
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, OSVersionConformance, Win32OSVersionWorld);
}  // namespace conformance

namespace {

// "6.1" -> 6 and 1, or the DWORDs of Windows 10 and later.
void RegistryVersion(int32_t& major, int32_t& minor) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly(u"Software\\Microsoft\\Windows NT\\CurrentVersion"));
  if (registry.ValueExists(u"CurrentMajorVersionNumber")) {
    major = registry.ReadInteger(u"CurrentMajorVersionNumber");
    minor = registry.ReadInteger(u"CurrentMinorVersionNumber");
    return;
  }
  const String version = registry.ReadString(u"CurrentVersion");
  const size_t dot = version.find(u'.');
  ASSERT_NE(dot, String::npos);
  major = StrToInt(version.substr(0, dot));
  minor = StrToInt(version.substr(dot + 1));
}

TEST(OSVersionWin32, TheSnapshotMatchesTheSystemsRecordedVersion) {
  int32_t major = 0;
  int32_t minor = 0;
  RegistryVersion(major, minor);
  const TssOSVer os;
  EXPECT_TRUE(os.isWinNT());
  EXPECT_EQ(os.MajorVersion(), major);
  EXPECT_EQ(os.MinorVersion(), minor);
  EXPECT_GT(os.BuildNumber(), 0);
  EXPECT_TRUE(os.isAboveWinXP());
}

TEST(OSVersionWin32, TheSixtyFourBitBuildAnswersAsTheThirtyTwoBitBuildWould) {
  const TssOSVer os;
  EXPECT_TRUE(os.is64bitOS());
}

TEST(OSVersionWin32, HomeEditionAsksTheRealVersionFunctions) {
  const TssOSVer os;
  bool home = true;
  EXPECT_NO_THROW(home = os.isHomeEdition());
  // A workstation without the personal suite, as the test system is set up.
  EXPECT_FALSE(home);
  EXPECT_THROW(GetLibraryProc(u"VerifyVersionInfoW", u"KERNEL32.DLL"), Exception);
}

}  // namespace
