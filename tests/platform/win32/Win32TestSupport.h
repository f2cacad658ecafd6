// Helpers of the Windows backend tests: texts of wide strings and a temporary folder named both
// ways.
#pragma once

#include <string>

#include "base/ssText.h"
#include "support/ScopedEnvVar.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace win32test {

namespace fs = std::filesystem;
using testsupport::ScopedCopy;
using testsupport::StandInFolderLibrary;
using ScopedVariable = testsupport::ScopedEnvVar;

inline String ToText(const std::wstring& wide) {
  return String(wide.begin(), wide.end());
}

inline fs::path ExePath() {
  return testsupport::ProgramPath();
}

// A fresh folder of the test's own, and its name as the Windows API takes it.
class TempFolder {
 public:
  const fs::path& Path() const { return dir_.Path(); }
  String Text() const { return ToText(Path().wstring()); }

 private:
  testsupport::TempDir dir_{"dr4env"};
};

}  // namespace win32test
