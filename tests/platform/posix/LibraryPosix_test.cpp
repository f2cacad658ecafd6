// Library loading of the Linux build: the conformance suite on a prefix of the test's own, and
// what only this build does: the plain-name search, the built-in system libraries and the
// executable's Windows path through the prefix's drives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Library.h"
#include "platform/LibraryConformance.h"
#include "platform/posix/TempPrefix.h"

namespace {

namespace fs = std::filesystem;
using platform::ILibrary;
using platform::LibHandle;
using testprefix::ScopedCopy;
using testprefix::ScopedEnv;
using testprefix::StandInFolderLibrary;
using testprefix::TempPrefix;
using testsupport::ProgramPath;

using conformance::FolderFunction;

ILibrary& Library() {
  return ILibrary::Native();
}

// The answer of an export of the folder library.
std::string CallFolder(LibHandle library, const char* name) {
  const platform::LibProc proc = Library().GetProc(library, name);
  if (!proc) return "(missing)";
  return platform::As<FolderFunction>(proc)();
}

// The suite's folder is C:\Lib of a prefix of the test's own.
class PosixLibraryWorld {
 public:
  ILibrary& Library() { return ILibrary::Native(); }
  String Root() const { return u"C:\\Lib"; }
  void Install(StringView relative, bool lackingTempFolder) {
    copies_.push_back(
        std::make_unique<ScopedCopy>(StandInFolderLibrary(lackingTempFolder), InRoot(relative)));
  }
  void InstallBesideProgram() {
    copies_.push_back(std::make_unique<ScopedCopy>(StandInFolderLibrary(),
                                                   ProgramPath().parent_path() / "QOR3FLDR.DLL"));
  }
  void WriteForeign(StringView relative) {
    testprefix::WriteFile(InRoot(relative), "MZ this is no shared object");
  }

 private:
  fs::path InRoot(StringView relative) const {
    std::string path = StringToUtf8(relative);
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return prefix_.DriveC() / "Lib" / path;
  }

  TempPrefix prefix_;
  ScopedEnv root_{"QOR3FLDR_ROOT", "D:\\Company"};
  ScopedEnv bin_{"QOR3FLDR_BIN", std::nullopt};
  std::vector<std::unique_ptr<ScopedCopy>> copies_;
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Posix, LibraryConformance, PosixLibraryWorld);
}  // namespace conformance

namespace {

class LibraryPosixTest : public testing::Test {
 protected:
  TempPrefix prefix;
  ScopedEnv root{"QOR3FLDR_ROOT", "D:\\Company"};
  ScopedEnv bin{"QOR3FLDR_BIN", std::nullopt};
};

TEST_F(LibraryPosixTest, APlainNameIsNeverSearchedInTheCurrentFolder) {
  const fs::path here = prefix.DriveC() / "Downloads";
  const ScopedCopy planted(StandInFolderLibrary(), here / "QOR3FLDR.DLL");
  const fs::path saved = fs::current_path();
  fs::current_path(here);
  const LibHandle library = Library().Load(u"QOR3FLDR.DLL");
  fs::current_path(saved);
  EXPECT_EQ(library, 0u);
  if (library) Library().Free(library);
}

TEST_F(LibraryPosixTest, APlainNameIsFoundInTheExecutablesFolder) {
  const fs::path exeFolder = ProgramPath().parent_path();
  const ScopedCopy beside(StandInFolderLibrary(), exeFolder / "QOR3FLDR.DLL");
  const LibHandle library = Library().Load(u"qor3fldr.DLL");
  ASSERT_NE(library, 0u);
  EXPECT_EQ(CallFolder(library, "QOR_GetCompanyRootFolder"), "D:\\Company");
  Library().Free(library);
}

TEST_F(LibraryPosixTest, TheSystemsOwnLibrariesAreBuiltIn) {
  const LibHandle kernel32 = Library().Load(u"kernel32.dll");
  ASSERT_NE(kernel32, 0u);
  EXPECT_NE(Library().GetProc(kernel32, "IsWow64Process"), nullptr);
  EXPECT_EQ(Library().GetProc(kernel32, "CreateFileW"), nullptr);
  Library().Free(kernel32);
  // Only by plain name: a path names a file.
  EXPECT_EQ(Library().Load(u"C:\\windows\\system32\\KERNEL32.DLL"), 0u);
}

TEST_F(LibraryPosixTest, TheExecutableIsNamedThroughTheDriveThatHoldsIt) {
  const fs::path exe = ProgramPath();
  std::string unixForm = exe.string();
  for (char& c : unixForm) {
    if (c == '/') c = '\\';
  }
  // No drive of this prefix holds it: Wine's name for a Unix path.
  EXPECT_EQ(Library().ExeFileName(), u"\\\\?\\unix" + Utf8ToString(unixForm));
  prefix.AddDrive('z', "/");
  EXPECT_EQ(Library().ExeFileName(), u"Z:" + Utf8ToString(unixForm));
}

// Without a drive that holds the program, the conformance suite's own case.
TEST_F(LibraryPosixTest, TheExecutablesPathThroughADriveLeadsBackToItsFolder) {
  const ScopedCopy beside(StandInFolderLibrary(), ProgramPath().parent_path() / "QOR3FLDR.DLL");
  prefix.AddDrive('z', "/");
  String path = Library().ExeFileName();
  path = path.substr(0, path.rfind(u'\\') + 1) + u"QOR3FLDR.DLL";
  const LibHandle library = Library().Load(path);
  EXPECT_NE(library, 0u) << StringToUtf8(path);
  if (library) Library().Free(library);
}

}  // namespace
