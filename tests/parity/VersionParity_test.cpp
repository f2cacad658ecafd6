// The Windows version the Linux build answers against the one Wine gives a program, for each
// version Wine can be told to report for one program: the probe under Wine with the version chosen
// in HKCU\Software\Wine\AppDefaults\<its name>, and our answer on a prefix whose user.reg
// chooses the same version for this program.
//
//   version_parity PROBE   PROBE: version_probe.exe of a Windows build (64- or 32-bit)
// Exits with 77 (skipped) when DR4_NO_WINE=1; fails when the probe has not been built.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/OSVersion.h"
#include "platform/posix/TempPrefix.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The Windows probe, named on the command line.
fs::path gProbe;
const fs::path kWineRun = DR4_WINE_RUN;
constexpr int kSkipped = 77;
constexpr const char* kVersions[] = {"win7", "win81", "win10", "vista", "winxp"};

// Runs a command that can be repeated without harm, so a run that Wine cuts short is tried again.
std::string Run(const std::string& command) {
  std::string out;
  EXPECT_EQ(testsupport::RunCommand(command, out, 3), 0) << command;
  return out;
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// A folder of this machine as a Windows program under Wine names it: through drive Z:.
std::string OnDriveZ(const fs::path& path) {
  std::string name = "Z:" + path.string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// Wine's answer for each version: the probe under a name of its own for each, every name's
// version chosen in HKCU\Software\Wine\AppDefaults by one "reg import" (a start of Wine costs
// seconds for a 32-bit program under emulation) and taken out again by another.
std::map<std::string, std::string> WineAnswers() {
  testsupport::TempDir dir("dr4-version-parity");
  std::string set = "REGEDIT4\r\n";
  std::string unset = "REGEDIT4\r\n";
  for (const char* version : kVersions) {
    const std::string name = "version_probe_" + std::string(version) + ".exe";
    fs::copy_file(gProbe, dir.Path() / name);
    const std::string key = "HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\" + name;
    set += "\r\n[" + key + "]\r\n\"Version\"=\"" + version + "\"\r\n";
    unset += "\r\n[-" + key + "]\r\n";
  }
  std::ofstream(dir.Path() / "set.reg", std::ios::binary) << set;
  std::ofstream(dir.Path() / "unset.reg", std::ios::binary) << unset;

  const std::string wine = Quoted(kWineRun.string());
  Run(wine + " reg import " + Quoted(OnDriveZ(dir.Path() / "set.reg")) + " >/dev/null 2>&1");
  std::map<std::string, std::string> answers;
  for (const char* version : kVersions) {
    std::string answer =
        Run(wine + " " + Quoted((dir.Path() / ("version_probe_" + std::string(version) + ".exe"))));
    // The probe's console output ends its line with CR LF.
    std::erase(answer, '\r');
    answers[version] = answer;
  }
  Run(wine + " reg import " + Quoted(OnDriveZ(dir.Path() / "unset.reg")) + " >/dev/null 2>&1");
  return answers;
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
  const std::map<std::string, std::string> wine = WineAnswers();
  for (const char* version : kVersions) {
    EXPECT_EQ(OurAnswer(version), wine.at(version)) << version;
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
