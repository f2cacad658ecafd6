// Library loading of the Linux build: ELF shared objects under Windows file names through the
// prefix's paths, the plain-name search, the built-in system libraries and the executable's
// Windows path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Library.h"
#include "platform/posix/TempPrefix.h"

namespace {

namespace fs = std::filesystem;
using platform::ILibrary;
using platform::LibHandle;
using testprefix::ScopedCopy;
using testprefix::ScopedEnv;
using testprefix::StandInFolderLibrary;
using testprefix::TempPrefix;

using FolderFunction = const char*();

ILibrary& Library() {
  return ILibrary::Native();
}

// The answer of an export of the folder library.
std::string CallFolder(LibHandle library, const char* name) {
  const platform::LibProc proc = Library().GetProc(library, name);
  if (!proc) return "(missing)";
  return reinterpret_cast<FolderFunction*>(proc)();
}

class LibraryPosixTest : public testing::Test {
 protected:
  TempPrefix prefix;
  ScopedEnv root{"QOR3FLDR_ROOT", "D:\\Company"};
  ScopedEnv bin{"QOR3FLDR_BIN", std::nullopt};
};

TEST_F(LibraryPosixTest, APathLoadsTheFileItNamesInThePrefix) {
  const ScopedCopy installed(StandInFolderLibrary(),
                             prefix.DriveC() / "QOR" / "Bin" / "qor3fldr.dll");
  // Names compare without regard to case, as on Windows.
  const LibHandle library = Library().Load(u"C:\\qor\\BIN\\QOR3FLDR.DLL");
  ASSERT_NE(library, 0u);
  EXPECT_EQ(CallFolder(library, "QOR_GetBinFolder"), "D:\\Company\\Bin");
  EXPECT_EQ(Library().GetProc(library, "QOR_GetNothing"), nullptr);
  Library().Free(library);
}

TEST_F(LibraryPosixTest, AVariantLackingAnExportLoadsWithoutIt) {
  const ScopedCopy installed(StandInFolderLibrary(true), prefix.DriveC() / "QOR3FLDR.DLL");
  const LibHandle library = Library().Load(u"C:\\QOR3FLDR.DLL");
  ASSERT_NE(library, 0u);
  EXPECT_EQ(CallFolder(library, "QOR_GetTempFolder"), "(missing)");
  EXPECT_EQ(CallFolder(library, "QOR_GetCompanyRootFolder"), "D:\\Company");
  Library().Free(library);
}

TEST_F(LibraryPosixTest, NothingLoadsFromAMissingOrForeignFile) {
  testprefix::WriteFile(prefix.DriveC() / "NotELF.DLL", "MZ this is no shared object");
  for (const char16_t* path : {u"C:\\Missing.DLL", u"C:\\NotELF.DLL", u"Q:\\QOR3FLDR.DLL", u""}) {
    EXPECT_EQ(Library().Load(path), 0u) << StringToUtf8(path);
  }
}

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
  const fs::path exeFolder = fs::read_symlink("/proc/self/exe").parent_path();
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
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  std::string unixForm = exe.string();
  for (char& c : unixForm) {
    if (c == '/') c = '\\';
  }
  // No drive of this prefix holds it: Wine's name for a Unix path.
  EXPECT_EQ(Library().ExeFileName(), u"\\\\?\\unix" + Utf8ToString(unixForm));
  prefix.AddDrive('z', "/");
  EXPECT_EQ(Library().ExeFileName(), u"Z:" + Utf8ToString(unixForm));
}

TEST_F(LibraryPosixTest, TheExecutablesWindowsPathLeadsBackToItsFolder) {
  const fs::path exeFolder = fs::read_symlink("/proc/self/exe").parent_path();
  const ScopedCopy beside(StandInFolderLibrary(), exeFolder / "QOR3FLDR.DLL");
  for (const bool withDriveZ : {false, true}) {
    if (withDriveZ) prefix.AddDrive('z', "/");
    String path = Library().ExeFileName();
    path = path.substr(0, path.rfind(u'\\') + 1) + u"QOR3FLDR.DLL";
    const LibHandle library = Library().Load(path);
    EXPECT_NE(library, 0u) << StringToUtf8(path);
    if (library) Library().Free(library);
  }
}

}  // namespace
