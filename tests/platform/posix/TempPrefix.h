// A Wine prefix of a test's own in a fresh temporary folder, made the current one through
// WINEPREFIX for the test's scope: drive C as dosdevices/c: -> ../drive_c, and a system.reg that
// the test writes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/ssText.h"
#include "support/ScopedEnvVar.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace testprefix {

namespace fs = std::filesystem;
using testsupport::ScopedCopy;
using testsupport::StandInFolderLibrary;
using testsupport::WriteFile;
using ScopedEnv = testsupport::ScopedEnvVar;

// A text as Wine writes it between quotes in its registry files.
inline std::string WineQuoted(StringView text) {
  std::string quoted;
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') {
      quoted += {'\\', static_cast<char>(c)};
    } else if (c >= 0x20 && c < 0x7f) {
      quoted += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%04x", static_cast<unsigned>(c));
      quoted += escape;
    }
  }
  return quoted;
}

class TempPrefix {
 public:
  TempPrefix() : env_("WINEPREFIX", dir_.Path().string()) {
    fs::create_directories(dir_.Path() / "drive_c");
    AddDrive('c', "../drive_c");
  }

  const fs::path& Dir() const { return dir_.Path(); }
  fs::path DriveC() const { return Dir() / "drive_c"; }
  // Where a path relative to drive C's root (Folder\File.ini) lies in the prefix.
  fs::path OnDriveC(StringView relative) const {
    std::string path = StringToUtf8(relative);
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return DriveC() / path;
  }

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
