// The unit tests' fakes against the conformance suites that the native services pass, so that
// what the unit tests prove with a fake holds for the real thing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CommonFolderConformance.h"
#include "platform/LibraryConformance.h"
#include "support/FakeLibrary.h"
#include "support/FakeServices.h"

namespace {

// The folder library's answers for a company root of "D:\Company"; its binary folder can move.
std::string binFolder = "D:\\Company\\Bin";

const char* DR4_WINAPI BinFolder() {
  return binFolder.c_str();
}
const char* DR4_WINAPI DataFolder() {
  return "D:\\Company\\Data";
}
const char* DR4_WINAPI TempFolder() {
  return "D:\\Company\\Temp";
}
const char* DR4_WINAPI CompanyRootFolder() {
  return "D:\\Company";
}
const char* DR4_WINAPI AllUsersAppDataFolder(const char*) {
  return "C:\\ProgramData\\QOR\\DR4";
}

// The folder library's exports, all or all but "QOR_GetTempFolder".
std::vector<FakeLibrary::Export> FolderExports(bool lackingTempFolder) {
  std::vector<FakeLibrary::Export> exports = {
      {"QOR_GetBinFolder", ProcAddress(&BinFolder)},
      {"QOR_GetDataFolder", ProcAddress(&DataFolder)},
      {"QOR_GetCompanyRootFolder", ProcAddress(&CompanyRootFolder)},
      {"QOR_GetAllUsersAppDataFolder", ProcAddress(&AllUsersAppDataFolder)}};
  if (!lackingTempFolder) exports.emplace_back("QOR_GetTempFolder", ProcAddress(&TempFolder));
  return exports;
}

class FakeLibraryWorld {
 public:
  // Every library the suite loaded it released once.
  ~FakeLibraryWorld() { EXPECT_EQ(libraries_.OpenHandles(), 0); }

  platform::ILibrary& Library() { return libraries_; }
  String Root() const { return u"C:\\Test"; }

  void Install(StringView relative, bool lackingTempFolder) {
    Add(Root() + u"\\" + String(relative), lackingTempFolder);
  }
  void InstallBesideProgram() {
    const String exe = libraries_.ExeFileName();
    Add(exe.substr(0, exe.rfind(u'\\') + 1) + u"QOR3FLDR.DLL", false);
  }
  // The fake holds libraries only: any other file is as good as none.
  void WriteForeign(StringView) {}

 private:
  void Add(const String& path, bool lackingTempFolder) {
    libraries_.Add(path, FolderExports(lackingTempFolder));
  }

  FakeLibrary libraries_;
};

// Every service faked; the folder library found by the plain name stands for the system's search
// finding it beside the program.
class FakeCommonFolderWorld : private FakeServices {
 public:
  ~FakeCommonFolderWorld() {
    binFolder = "D:\\Company\\Bin";
    EXPECT_EQ(libraries.OpenHandles(), 0);
  }

  platform::ILibrary& Library() { return libraries; }
  void InstallBesideProgram(bool lackingTempFolder) {
    libraries.Add(u"QOR3FLDR.DLL", FolderExports(lackingTempFolder));
  }
  void InstallFamilyLibraryInBinFolder() {
    binFolder = "C:\\Family\\Bin";
    libraries.Add(u"C:\\Family\\Bin\\Family.DLL", FolderExports(true));
  }
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, LibraryConformance, FakeLibraryWorld);
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, CommonFolderConformance, FakeCommonFolderWorld);
}  // namespace conformance
