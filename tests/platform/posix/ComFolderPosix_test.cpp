// The common folders of the Linux build finding the stand-in folder library by the real search:
// in a prefix laid out like the demo's, on the command interpreter's drive, by plain name, and
// not at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/ssExcept.h"
#include "env/ssComFolder.h"
#include "env/ssDll.h"
#include "env/ssLoadLib.h"
#include "platform/FamilyLibraryChecks.h"
#include "platform/Library.h"
#include "platform/posix/TempPrefix.h"

namespace {

namespace fs = std::filesystem;
using testprefix::ScopedCopy;
using testprefix::ScopedEnv;
using testprefix::StandInFolderLibrary;
using testprefix::TempPrefix;

// The stand-in answers its defaults unless a test moves a folder.
class StandInDefaults {
 public:
  StandInDefaults() = default;

 private:
  ScopedEnv root_{"QOR3FLDR_ROOT", std::nullopt};
  ScopedEnv bin_{"QOR3FLDR_BIN", std::nullopt};
  ScopedEnv data_{"QOR3FLDR_DATA", std::nullopt};
  ScopedEnv temp_{"QOR3FLDR_TEMP", std::nullopt};
  ScopedEnv shared_{"QOR3FLDR_SHARED", std::nullopt};
  ScopedEnv documents_{"QOR3FLDR_DOCUMENTS", std::nullopt};
};

// The demo's prefix, as scripts/make-demo-prefix writes it, made the current one.
class DemoPrefix {
 public:
  DemoPrefix()
      : base_(testprefix::MakeTempDir("dr4demo")),
        dir_(base_ / "prefix"),
        env_("WINEPREFIX", dir_.string()) {
    const fs::path script =
        fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "scripts" /
        "make-demo-prefix";
    const std::string command = "'" + script.string() + "' '" + dir_.string() + "' >/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("make-demo-prefix failed");
  }
  ~DemoPrefix() {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  DemoPrefix(const DemoPrefix&) = delete;
  DemoPrefix& operator=(const DemoPrefix&) = delete;

  fs::path DriveC() const { return dir_ / "drive_c"; }

 private:
  fs::path base_;
  fs::path dir_;
  ScopedEnv env_;
};

class ComFolderPosixTest : public testing::Test {
 protected:
  ComFolderPosixTest() { FreeCommonFolder(); }
  ~ComFolderPosixTest() override { FreeCommonFolder(); }

  StandInDefaults defaults;
};

TEST_F(ComFolderPosixTest, TheDemoPrefixsFolderLibraryIsFoundUnderProgramFiles) {
  const DemoPrefix prefix;
  const ScopedCopy installed(StandInFolderLibrary(), prefix.DriveC() / "Program Files (x86)" /
                                                         "QOR" / "Shared Files" / "QOR3FLDR.DLL");
  TssCommonFolder* folder = CommonFolder();
  EXPECT_EQ(folder->ProgramFilesFolder(), u"C:\\Program Files (x86)");
  EXPECT_EQ(folder->CompanyRootFolder(), u"C:\\QOR");
  EXPECT_EQ(folder->BinFolder(), u"C:\\QOR\\Bin");
  EXPECT_EQ(folder->DataFolder(), u"C:\\QOR\\Data");
  EXPECT_EQ(folder->TempFolder(), u"C:\\QOR\\Temp");
  EXPECT_EQ(folder->SharedFolder(), u"C:\\QOR\\Shared Files");
  EXPECT_EQ(folder->GetAllUsersAppDataFolder(u"DR4"), u"C:\\ProgramData\\QOR\\DR4");
  // The demo prefix has no documents folder: the root of its drive.
  EXPECT_EQ(folder->MyDocumentsFolder(), u"C:\\");
  EXPECT_EQ(folder->ProgramFilesFolderX64(), u"C:\\Program Files");
}

TEST_F(ComFolderPosixTest, TheThirdAttemptFindsTheLibraryOnTheCommandInterpretersDrive) {
  TempPrefix prefix;
  fs::create_directories(prefix.Dir() / "drive_d");
  prefix.AddDrive('d', "../drive_d");
  prefix.WriteSystemReg("win64", R"reg([Software\\Microsoft\\Windows\\CurrentVersion] 0
"ProgramFilesDir (x86)"="C:\\Program Files (x86)"

[System\\CurrentControlSet\\Control\\Session Manager\\Environment] 0
"ComSpec"=str(2):"d:\\command\\cmd.exe"
)reg");
  const ScopedCopy installed(StandInFolderLibrary(),
                             prefix.Dir() / "drive_d" / "QOR" / "QOR3FLDR.DLL");
  const ScopedEnv root("QOR3FLDR_ROOT", "D:\\Company");
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.CompanyRootFolder(), u"D:\\Company");
  EXPECT_EQ(folder.SharedFolder(), u"D:\\Company\\Shared Files");
}

TEST_F(ComFolderPosixTest, APlainNameFindsTheLibraryBesideTheProgram) {
  TempPrefix prefix;
  prefix.WriteSystemReg("win64", "");
  const ScopedCopy beside(StandInFolderLibrary(),
                          fs::read_symlink("/proc/self/exe").parent_path() / "QOR3FLDR.DLL");
  const ScopedEnv data("QOR3FLDR_DATA", "E:\\データ");
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.DataFolder(), u"E:\\データ") << "through code page 932 and back";
}

TEST_F(ComFolderPosixTest, ALibraryLackingAnExportBreaksOnlyThatFolder) {
  TempPrefix prefix;
  prefix.WriteSystemReg("win32", R"([Software\\Microsoft\\Windows\\CurrentVersion] 0
"ProgramFilesDir"="C:\\Program Files"
)");
  const ScopedCopy installed(StandInFolderLibrary(true), prefix.DriveC() / "Program Files" / "QOR" /
                                                             "Shared Files" / "QOR3FLDR.DLL");
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.BinFolder(), u"C:\\QOR\\Bin");
  try {
    folder.TempFolder();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"共通ＤＬＬの環境が壊れています：QOR_GetTempFolder");
  }
  EXPECT_EQ(folder.ProgramFilesFolderX64(), u"C:\\Program Files") << "a 32-bit system";
}

TEST_F(ComFolderPosixTest, WithoutALibraryFoldersAreEmptyAndDocumentsAreTheRootOfC) {
  TempPrefix prefix;
  prefix.WriteSystemReg("win64", "");
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.BinFolder(), u"");
  EXPECT_EQ(folder.DataFolder(), u"");
  EXPECT_EQ(folder.TempFolder(), u"");
  EXPECT_EQ(folder.SharedFolder(), u"");
  EXPECT_EQ(folder.CompanyRootFolder(), u"");
  EXPECT_EQ(folder.MyDocumentsFolder(), u"C:\\");
  EXPECT_EQ(folder.GetAllUsersAppDataFolder(u"DR4"), u"");
}

TEST_F(ComFolderPosixTest, TheDocumentsFolderCountsOnlyWhenItExists) {
  TempPrefix prefix;
  prefix.WriteSystemReg("win64", "");
  fs::create_directories(prefix.DriveC() / "users" / "Public" / "Documents");
  const ScopedCopy beside(StandInFolderLibrary(),
                          fs::read_symlink("/proc/self/exe").parent_path() / "QOR3FLDR.DLL");
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.MyDocumentsFolder(), u"C:\\users\\Public\\Documents");
  const ScopedEnv documents("QOR3FLDR_DOCUMENTS", "D:\\Nowhere");
  EXPECT_EQ(folder.MyDocumentsFolder(), u"D:\\");
}

TEST_F(ComFolderPosixTest, TheFamilysLibrariesComeFromTheBinFolderBeforeThePlainName) {
  TempPrefix prefix;
  prefix.WriteSystemReg("win64", "");
  const ScopedCopy folderLibrary(StandInFolderLibrary(),
                                 fs::read_symlink("/proc/self/exe").parent_path() / "QOR3FLDR.DLL");
  const ScopedEnv bin("QOR3FLDR_BIN", "C:\\Family\\Bin");
  // A copy that lacks one export, to tell it from any other.
  const ScopedCopy family(StandInFolderLibrary(true),
                          prefix.DriveC() / "Family" / "Bin" / "Family.DLL");

  ExpectFamilyLibraryFromBinFolder();
}

}  // namespace
