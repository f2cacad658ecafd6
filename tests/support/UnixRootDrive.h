// For a test that names files relative to a current folder anywhere: on Linux, a Wine prefix of
// the test's own whose drive Z: is the Unix root, as in every prefix Wine makes, so that the
// current folder lies on a drive as it does for the Windows build under Wine (a folder no drive
// holds stands for the Windows folder). Nothing on Windows.
#pragma once

#ifndef _WIN32
#include <filesystem>

#include "support/ScopedEnvVar.h"
#include "support/TempDir.h"
#endif

namespace testsupport {

#ifdef _WIN32
class UnixRootDrive {};
#else
class UnixRootDrive {
 public:
  UnixRootDrive() : env_("WINEPREFIX", prefix_.Path().string()) {
    std::filesystem::create_directories(prefix_.Path() / "dosdevices");
    std::filesystem::create_directory_symlink("/", prefix_.Path() / "dosdevices" / "z:");
  }

 private:
  TempDir prefix_{"dr4prefix"};
  ScopedEnvVar env_;
};
#endif

}  // namespace testsupport
