// The Windows version the Linux build answers against the one Wine gives a program, for each
// version Wine can be told to report for one program: the probe under Wine with the version chosen
// in HKCU\Software\Wine\AppDefaults\<its name>, and our answer on a prefix whose user.reg
// chooses the same version for this program.
//
//   version_parity PROBE   PROBE: version_probe.exe of a Windows build (64- or 32-bit)
// Exits with 77 (skipped) when DR4_NO_WINE=1; fails when the probe has not been built.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/OSVersion.h"
#include "platform/posix/TempPrefix.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "support/WineProbe.h"

namespace {

namespace fs = std::filesystem;
using testsupport::kWineRun;
using testsupport::OnDriveZ;
using testsupport::ShellQuote;

// The Windows probe, named on the command line.
fs::path gProbe;
constexpr const char* kVersions[] = {"win7", "win81", "win10", "vista", "winxp"};

// Runs a command that can be repeated without harm, so a run that Wine cuts short is tried again.
std::string Run(const std::string& command) {
  std::string out;
  EXPECT_EQ(testsupport::RunCommand(command, out, 3), 0) << command;
  return out;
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

  const std::string wine = ShellQuote(kWineRun.string());
  Run(wine + " reg import " + ShellQuote(OnDriveZ(dir.Path() / "set.reg")) + " >/dev/null 2>&1");
  std::map<std::string, std::string> answers;
  for (const char* version : kVersions) {
    std::string answer = Run(
        wine + " " + ShellQuote((dir.Path() / ("version_probe_" + std::string(version) + ".exe"))));
    // The probe's console output ends its line with CR LF.
    std::erase(answer, '\r');
    answers[version] = answer;
  }
  Run(wine + " reg import " + ShellQuote(OnDriveZ(dir.Path() / "unset.reg")) + " >/dev/null 2>&1");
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
  return testsupport::ProbeTestMain(argc, argv, "version_parity", "version_probe.exe", gProbe);
}
