// The version answers of the Linux build, as Wine gives them to a program in the prefix, read
// through TssOSVer from prefixes written for each case.
#include <gtest/gtest.h>

#include "env/ssOSVer.h"
#include "platform/posix/TempPrefix.h"

namespace {

using testprefix::TempPrefix;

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

TEST(OSVersionPosix, Windows7PrefixGivesItsVersionServicePackAndProductType) {
  TempPrefix prefix;
  prefix.WriteSystemReg("win64", kWindows7);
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

TEST(OSVersionPosix, Windows10NumbersComeFromTheirDwordValues) {
  TempPrefix prefix;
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
  prefix.WriteSystemReg("win32", R"([Software\\Microsoft\\Windows\\CurrentVersion] 0
"SubVersionNumber"=" A"
"VersionNumber"="4.10.2222"
)");
  const TssOSVer os;
  EXPECT_TRUE(os.isWin9x());
  EXPECT_TRUE(os.isWin98());
  EXPECT_FALSE(os.isWinNT());
  EXPECT_EQ(os.BuildNumber(), 0x040A08AE);
  EXPECT_EQ(os.CSDVersion(), u" A");
  EXPECT_EQ(os.ServicePackMajor(), 0);
}

TEST(OSVersionPosix, APrefixWithoutVersionValuesFailsTheQuery) {
  TempPrefix prefix;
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
    prefix.WriteSystemReg(arch, kWindows7);
    const TssOSVer os;
    EXPECT_EQ(os.is64bitOS(), std::string(arch) == "win64") << arch;
  }
}

}  // namespace
