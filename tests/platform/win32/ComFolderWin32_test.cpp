// The common folders of the Windows build finding the stand-in folder library by the real
// search: beside the program, under the Program Files folder, on the command interpreter's
// drive, and not at all.
#include <gtest/gtest.h>
#include <windows.h>

#include "base/ssExcept.h"
#include "env/ssComFolder.h"
#include "env/ssDll.h"
#include "env/ssLoadLib.h"
#include "platform/FamilyLibraryChecks.h"
#include "platform/Library.h"
#include "platform/win32/Win32TestSupport.h"
#include "vcl/Registry.h"

namespace {

namespace fs = std::filesystem;
using win32test::ScopedCopy;
using win32test::ScopedVariable;
using win32test::StandInFolderLibrary;

String CurrentVersionValue(StringView name) {
  TRegistry registry(platform::KEY_READ_ACCESS | 0x0100);
  if (!registry.OpenKeyReadOnly(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion")) return {};
  return registry.ReadString(name);
}

fs::path PathOf(const String& windowsPath) {
  return fs::path(std::wstring(windowsPath.begin(), windowsPath.end()));
}

class ComFolderWin32Test : public testing::Test {
 protected:
  ComFolderWin32Test() { FreeCommonFolder(); }
  ~ComFolderWin32Test() override { FreeCommonFolder(); }

  ScopedVariable root{L"QOR3FLDR_ROOT", L"D:\\Company"};
  ScopedVariable bin{L"QOR3FLDR_BIN", std::nullopt};
  ScopedVariable comspec{L"COMSPEC", std::nullopt};
};

TEST_F(ComFolderWin32Test, AsAThirtyTwoBitProgramSeesTheProgramFilesFolders) {
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.ProgramFilesFolder(), CurrentVersionValue(u"ProgramFilesDir (x86)"));
  EXPECT_EQ(folder.ProgramFilesFolderX64(), CurrentVersionValue(u"ProgramFilesDir"));
}

TEST_F(ComFolderWin32Test, APlainNameFindsTheLibraryBesideTheProgram) {
  const ScopedCopy beside(StandInFolderLibrary(),
                          win32test::ExePath().parent_path() / "QOR3FLDR.DLL");
  TssCommonFolder* folder = CommonFolder();
  EXPECT_EQ(folder->CompanyRootFolder(), u"D:\\Company");
  EXPECT_EQ(folder->BinFolder(), u"D:\\Company\\Bin");
  EXPECT_EQ(folder->GetAllUsersAppDataFolder(u"DR4"), u"C:\\ProgramData\\QOR\\DR4");
  // A loaded library cannot be deleted: release it before the copy goes.
  FreeCommonFolder();
}

TEST_F(ComFolderWin32Test, TheSecondAttemptLooksUnderProgramFiles) {
  const String programFiles = TssCommonFolder(u"").ProgramFilesFolder();
  ASSERT_FALSE(programFiles.empty());
  const ScopedCopy installed(StandInFolderLibrary(),
                             PathOf(programFiles) / "QOR" / "Shared Files" / "QOR3FLDR.DLL");
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.SharedFolder(), u"D:\\Company\\Shared Files");
}

TEST_F(ComFolderWin32Test, TheThirdAttemptLooksOnTheCommandInterpretersDrive) {
  const ScopedVariable lowerCase(L"COMSPEC", L"c:\\windows\\system32\\cmd.exe");
  const ScopedCopy installed(StandInFolderLibrary(), PathOf(u"C:\\QOR\\QOR3FLDR.DLL"));
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.DataFolder(), u"D:\\Company\\Data");
}

TEST_F(ComFolderWin32Test, ALibraryLackingAnExportBreaksOnlyThatFolder) {
  const ScopedCopy beside(StandInFolderLibrary(true),
                          win32test::ExePath().parent_path() / "QOR3FLDR.DLL");
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.BinFolder(), u"D:\\Company\\Bin");
  try {
    folder.TempFolder();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"共通ＤＬＬの環境が壊れています：QOR_GetTempFolder");
  }
}

TEST_F(ComFolderWin32Test, WithoutALibraryFoldersAreEmptyAndDocumentsAreTheRootOfC) {
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.BinFolder(), u"");
  EXPECT_EQ(folder.DataFolder(), u"");
  EXPECT_EQ(folder.TempFolder(), u"");
  EXPECT_EQ(folder.SharedFolder(), u"");
  EXPECT_EQ(folder.CompanyRootFolder(), u"");
  EXPECT_EQ(folder.MyDocumentsFolder(), u"C:\\");
}

TEST_F(ComFolderWin32Test, TheFamilysLibrariesComeFromTheBinFolderBeforeThePlainName) {
  const win32test::TempFolder binFolder;
  const ScopedVariable movedBin(L"QOR3FLDR_BIN", binFolder.Path().wstring());
  const ScopedCopy folderLibrary(StandInFolderLibrary(),
                                 win32test::ExePath().parent_path() / "QOR3FLDR.DLL");
  // A copy that lacks one export, to tell it from any other.
  const ScopedCopy family(StandInFolderLibrary(true), binFolder.Path() / "Family.DLL");
  ExpectFamilyLibraryFromBinFolder();
  // A loaded library cannot be deleted: release it before the copies go.
  FreeCommonFolder();
}

}  // namespace
