// The Windows version the Linux build answers against the one Wine gives a program, for each
// version Wine can be told to report for one program: the probe under Wine with the version chosen
// in HKCU\Software\Wine\AppDefaults\version_probe.exe, and our answer on a prefix whose user.reg
// chooses the same version for this program.
//
//   version_parity PROBE   PROBE: version_probe.exe of a Windows build (64- or 32-bit)
// Exits with 77 (skipped) when DR4_NO_WINE=1; fails when the probe has not been built.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/OSVersion.h"
#include "platform/posix/TempPrefix.h"
#include "support/RunCommand.h"

namespace {

namespace fs = std::filesystem;

// The Windows probe, named on the command line.
fs::path gProbe;
const fs::path kWineRun = DR4_WINE_RUN;
constexpr int kSkipped = 77;
constexpr char kProbeKey[] = "HKCU\\Software\\Wine\\AppDefaults\\version_probe.exe";

// Runs a command that can be repeated without harm, so a run that Wine cuts short is tried again.
std::string Run(const std::string& command) {
  std::string out;
  EXPECT_EQ(testsupport::RunCommand(command, out, 3), 0) << command;
  return out;
}

std::string WineAnswer(const std::string& version) {
  const std::string wine = "'" + kWineRun.string() + "'";
  Run(wine + " reg add '" + kProbeKey + "' /v Version /d " + version + " /f >/dev/null 2>&1");
  std::string answer = Run(wine + " '" + gProbe.string() + "'");
  Run(wine + " reg delete '" + kProbeKey + "' /f >/dev/null 2>&1");
  // The probe's console output ends its line with CR LF.
  std::erase(answer, '\r');
  return answer;
}

std::string OurAnswer(const std::string& version) {
  testprefix::TempPrefix prefix;
  prefix.WriteSystemReg("win64", "");
  prefix.WriteUserReg("[Software\\\\Wine\\\\AppDefaults\\\\" +
                      fs::read_symlink("/proc/self/exe").filename().string() + ".exe] 0\n" +
                      "\"Version\"=\"" + version + "\"\n");
  // The record with the service-pack numbers; its size field tells how much is filled.
  platform::TOSVersionInfoEx info{};
  info.dwOSVersionInfoSize = sizeof info;
  auto& record = reinterpret_cast<platform::TOSVersionInfo&>(info);
  if (!platform::IOSVersion::Native().QueryVersion(record)) return "failed\n";
  char line[512];
  std::snprintf(line, sizeof line, "%u %u %u %u %u %u [%s]\n", info.dwMajorVersion,
                info.dwMinorVersion, info.dwBuildNumber, info.dwPlatformId, info.wServicePackMajor,
                info.wServicePackMinor, StringToUtf8(info.szCSDVersion).c_str());
  return line;
}

TEST(VersionParity, EachVersionWineCanBeToldToReport) {
  for (const char* version : {"win7", "win81", "win10", "vista", "winxp"}) {
    EXPECT_EQ(OurAnswer(version), WineAnswer(version)) << version;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* noWine = getenv("DR4_NO_WINE"); noWine && std::string(noWine) == "1") {
    return kSkipped;
  }
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: version_parity PROBE (version_probe.exe of a Windows build)\n");
    return 2;
  }
  gProbe = argv[1];
  if (!fs::exists(gProbe)) {
    std::fprintf(stderr, "no probe at %s: build its preset first\n", gProbe.c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
