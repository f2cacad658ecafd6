// A Wine prefix of a test's own in a fresh temporary folder, made the current one through
// WINEPREFIX for the test's scope: drive C as dosdevices/c: -> ../drive_c, and a system.reg that
// the test writes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/ScopedEnvVar.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace testprefix {

namespace fs = std::filesystem;
using testsupport::ScopedCopy;
using testsupport::StandInFolderLibrary;
using testsupport::WriteFile;
using ScopedEnv = testsupport::ScopedEnvVar;

class TempPrefix {
 public:
  TempPrefix() : env_("WINEPREFIX", dir_.Path().string()) {
    fs::create_directories(dir_.Path() / "drive_c");
    AddDrive('c', "../drive_c");
  }

  const fs::path& Dir() const { return dir_.Path(); }
  fs::path DriveC() const { return Dir() / "drive_c"; }

  void AddDrive(char letter, const fs::path& target) {
    fs::create_directories(Dir() / "dosdevices");
    fs::create_symlink(target, Dir() / "dosdevices" / (std::string(1, letter) + ":"));
  }

  // system.reg with Wine's header for the architecture and the given keys, in Wine's format
  // ("[Key\\Path] 0" lines and "\"name\"=..." values).
  void WriteSystemReg(std::string_view arch, std::string_view keys) {
    WriteFile(Dir() / "system.reg",
              "WINE REGISTRY Version 2\n"
              ";; All keys relative to \\\\Machine\n\n#arch=" +
                  std::string(arch) + "\n\n" + std::string(keys) + "\n");
  }

  // The current user's registry: Wine's own settings among its keys.
  void WriteUserReg(std::string_view keys) {
    WriteFile(Dir() / "user.reg",
              "WINE REGISTRY Version 2\n"
              ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n" +
                  std::string(keys) + "\n");
  }

 private:
  testsupport::TempDir dir_{"dr4env"};
  ScopedEnv env_;
};

}  // namespace testprefix
