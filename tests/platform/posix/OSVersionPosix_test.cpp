// The version answers of the Linux build, as Wine gives them to a program in the prefix: the
// conformance suite on a Windows 7 prefix, and TssOSVer reading prefixes written for each case.
#include <gtest/gtest.h>

#include <filesystem>

#include "env/ssOSVer.h"
#include "platform/OSVersionConformance.h"
#include "platform/posix/TempPrefix.h"

namespace {

using testprefix::TempPrefix;

// The raw literal keeps the doubled backslashes, which is how Wine's registry files write the
// separator inside a key name. The dword holds the service pack as major in the high byte and
// minor in the low one: 0x0100 is major 1, minor 0.
constexpr char kWindows7[] = R"([Software\\Microsoft\\Windows NT\\CurrentVersion] 0
"CSDVersion"="Service Pack 1"
"CurrentBuild"="7601"
"CurrentBuildNumber"="7601"
"CurrentVersion"="6.1"

[System\\CurrentControlSet\\Control\\ProductOptions] 0
"ProductType"="WinNT"

[System\\CurrentControlSet\\Control\\Windows] 0
"CSDVersion"=dword:00000100
)";

// The functions of the built-in "KERNEL32.DLL" on a 64-bit Windows 7 prefix.
class PosixOSVersionWorld {
 public:
  // The body runs after both members are built, so the library is already loaded when the registry
  // is written; what matters is that the values are there before the suite asks its first
  // question.
  PosixOSVersionWorld() { prefix_.WriteSystemReg("win64", kWindows7); }

  platform::IOSVersion& Versions() { return platform::IOSVersion::Native(); }
  platform::LibProc Proc(const char* name) { return kernel32_.Proc(name); }
  // Must agree with the "win64" that the constructor writes.
  bool SixtyFourBit() const { return true; }

 private:
  // Declared before the library, so the prefix is in place when the library is loaded and is taken
  // down after it is freed.
  TempPrefix prefix_;
  platform::UniqueLibrary kernel32_{u"KERNEL32.DLL"};
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Posix, OSVersionConformance, PosixOSVersionWorld);
}  // namespace conformance

namespace {

TEST(OSVersionPosix, Windows7PrefixGivesItsVersionServicePackAndProductType) {
  TempPrefix prefix;
  prefix.WriteSystemReg("win64", kWindows7);
  // Built after the registry is written, so that whatever it reads comes from this prefix.
  const TssOSVer os;
  EXPECT_TRUE(os.isWinNT());
  EXPECT_TRUE(os.isWin7());
  EXPECT_FALSE(os.isAboveWin8());
  EXPECT_EQ(os.BuildNumber(), 7601);
  EXPECT_EQ(os.CSDVersion(), u"Service Pack 1");
  EXPECT_EQ(os.ServicePackMajor(), 1);
  EXPECT_EQ(os.ServicePackMinor(), 0);
  EXPECT_FALSE(os.isHomeEdition());
}

// Wine lets the user choose the reported version for all programs and per program (the program
// is known by its file name, ".exe" added); the choice overrides the prefix's recorded version.
TEST(OSVersionPosix, TheVersionChosenInWinesUserSettingsOverridesThePrefix) {
  // Taken from the running binary, so the key below matches however the test program is named.
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  // Each "\\\\" in this ordinary literal becomes two backslashes, the escaped separator that the
  // registry file needs.
  const std::string appKey = "[Software\\\\Wine\\\\AppDefaults\\\\" + program + ".exe] 0\n";
  // The rows that expect 6.1.7601 are those without a usable choice, where the prefix's own
  // version stands. A program's choice that is no known name gives way to the choice for all
  // programs first: "WIN10" in capitals is not known, so "win8" answers 6.2.9200.
  const struct Case {
    const char* what;
    std::string userReg;
    int major, minor, build;
    const char16_t* csd;
    int servicePack;
  } cases[] = {
      {"no choice", "", 6, 1, 7601, u"Service Pack 1", 1},
      {"for all", "[Software\\\\Wine] 0\n\"Version\"=\"win81\"\n", 6, 3, 9600, u"", 0},
      {"for the program", appKey + "\"Version\"=\"win10\"\n", 10, 0, 18362, u"", 0},
      {"the program's choice first",
       "[Software\\\\Wine] 0\n\"Version\"=\"win81\"\n" + appKey + "\"Version\"=\"winxp\"\n", 5, 1,
       2600, u"Service Pack 3", 3},
      {"an unknown name falls back",
       "[Software\\\\Wine] 0\n\"Version\"=\"win8\"\n" + appKey + "\"Version\"=\"WIN10\"\n", 6, 2,
       9200, u"", 0},
      {"another program's choice",
       "[Software\\\\Wine\\\\AppDefaults\\\\other.exe] 0\n"
       "\"Version\"=\"win10\"\n",
       6, 1, 7601, u"Service Pack 1", 1},
      {"an expandable text", appKey + "\"Version\"=str(2):\"win2k\"\n", 5, 0, 2195,
       u"Service Pack 4", 4},
      {"not a text", appKey + "\"Version\"=dword:0000000a\n", 6, 1, 7601, u"Service Pack 1", 1},
  };
  for (const auto& c : cases) {
    // A new prefix for each row, so that no choice written for one row is still there for the
    // next.
    TempPrefix prefix;
    prefix.WriteSystemReg("win64", kWindows7);
    prefix.WriteUserReg(c.userReg);
    const TssOSVer os;
    EXPECT_EQ(os.MajorVersion(), c.major) << c.what;
    EXPECT_EQ(os.MinorVersion(), c.minor) << c.what;
    EXPECT_EQ(os.BuildNumber(), c.build) << c.what;
    EXPECT_EQ(os.CSDVersion(), c.csd) << c.what;
    EXPECT_EQ(os.ServicePackMajor(), c.servicePack) << c.what;
    EXPECT_TRUE(os.isWinNT()) << c.what;
  }
}

TEST(OSVersionPosix, Windows10NumbersComeFromTheirDwordValues) {
  TempPrefix prefix;
  // "CurrentVersion" says 6.3 while the dwords say 0x0a and 0, so 10.0 can come only from the
  // dwords. The check that this is not Windows 8.1 guards the same point.
  prefix.WriteSystemReg("win64", R"([Software\\Microsoft\\Windows NT\\CurrentVersion] 0
"CurrentBuild"="19045"
"CurrentMajorVersionNumber"=dword:0000000a
"CurrentMinorVersionNumber"=dword:00000000
"CurrentVersion"="6.3"

[System\\CurrentControlSet\\Control\\ProductOptions] 0
"ProductType"="WinNT"
)");
  const TssOSVer os;
  EXPECT_EQ(os.MajorVersion(), 10);
  EXPECT_EQ(os.MinorVersion(), 0);
  EXPECT_EQ(os.BuildNumber(), 19045);
  EXPECT_TRUE(os.isAboveWin10());
  EXPECT_FALSE(os.isWin8_1());
}

TEST(OSVersionPosix, Windows9xPrefixReportsPlatform1WithTheVersionInTheBuildNumber) {
  TempPrefix prefix;
  // The values lie under "Windows", not "Windows NT", and the whole version is one text of three
  // numbers.
  prefix.WriteSystemReg("win32", R"([Software\\Microsoft\\Windows\\CurrentVersion] 0
"SubVersionNumber"=" A"
"VersionNumber"="4.10.2222"
)");
  const TssOSVer os;
  EXPECT_TRUE(os.isWin9x());
  EXPECT_TRUE(os.isWin98());
  EXPECT_FALSE(os.isWinNT());
  // 4.10.2222 packed into one number: 0x04 in the top byte, 0x0A for 10 in the next, and 0x08AE
  // for 2222 in the low 16 bits.
  EXPECT_EQ(os.BuildNumber(), 0x040A08AE);
  EXPECT_EQ(os.CSDVersion(), u" A");
  EXPECT_EQ(os.ServicePackMajor(), 0);
}

TEST(OSVersionPosix, APrefixWithoutVersionValuesFailsTheQuery) {
  TempPrefix prefix;
  // The one version value present is no number and there is no build number, so neither family of
  // Windows can be told and the major version stays 0.
  prefix.WriteSystemReg("win64", R"([Software\\Microsoft\\Windows NT\\CurrentVersion] 0
"CurrentVersion"="six"
)");
  const TssOSVer os;
  EXPECT_FALSE(os.isWinNT());
  EXPECT_FALSE(os.isWin9x());
  EXPECT_EQ(os.MajorVersion(), 0);
}

TEST(OSVersionPosix, SixtyFourBitFollowsThePrefixArchitecture) {
  for (const char* arch : {"win64", "win32"}) {
    TempPrefix prefix;
    // The registry text is the same in both rounds; the architecture alone makes the answer
    // differ.
    prefix.WriteSystemReg(arch, kWindows7);
    const TssOSVer os;
    EXPECT_EQ(os.is64bitOS(), std::string(arch) == "win64") << arch;
  }
}

}  // namespace
