// For the Linux tests that hold our answers against a Windows probe's under Wine (POSIX only): the
// probe named on the command line, the script that starts a program under Wine (DR4_WINE_RUN,
// which the test's target defines), and the names of the files both sides are given.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline const std::filesystem::path kWineRun = DR4_WINE_RUN;

// Text as one word of the shell, a single quote in it too.
inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A file of this machine as a program under Wine names it: through drive Z:, the Unix root.
inline std::string OnDriveZ(const std::filesystem::path& path) {
  std::string name = "Z:" + std::filesystem::absolute(path).string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// The main of such a test, `test` its program's name and `probeName` the probe's: the probe from
// the one argument into `probe`, then the tests. Exits with 77 (skipped) when DR4_NO_WINE=1, with
// 2 without that argument and with 1 when the probe has not been built.
inline int ProbeTestMain(int argc, char** argv, const char* test, const char* probeName,
                         std::filesystem::path& probe) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROBE (%s of a Windows build)\n", test, probeName);
    return 2;
  }
  probe = argv[1];
  if (const char* noWine = std::getenv("DR4_NO_WINE"); noWine && std::string(noWine) == "1") {
    std::printf("%s skipped: DR4_NO_WINE=1\n", test);
    return 77;
  }
  if (!std::filesystem::exists(probe)) {
    std::fprintf(stderr,
                 "%s: the Windows probe %s is missing. Build its preset first (cmake --build "
                 "--preset win64 or win32), or set DR4_NO_WINE=1 to skip this test.\n",
                 test, probe.c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}

}  // namespace testsupport
