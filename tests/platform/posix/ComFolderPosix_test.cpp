// The common folders of the Linux build finding the stand-in folder library by the real search:
// the conformance suite, and in a prefix laid out like the demo's, on the command interpreter's
// drive, under a 32-bit prefix's Program Files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ssExcept.h"
#include "env/ssComFolder.h"
#include "platform/CommonFolderConformance.h"
#include "platform/Library.h"
#include "platform/posix/TempPrefix.h"
#include "support/Matchers.h"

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
  // No value means that the variable is unset while the object lives. A test that sets one of
  // these later does so in an object destroyed earlier, so the changes are undone in reverse
  // order.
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
  DemoPrefix() : dir_(base_.Path() / "prefix"), env_("WINEPREFIX", dir_.string()) {
    const fs::path script = DR4_MAKE_DEMO_PREFIX;
    const std::string command = "'" + script.string() + "' '" + dir_.string() + "' >/dev/null";
    // A constructor cannot use ASSERT, so a failed script is reported by an exception, which gtest
    // counts as a failure of the test. Only the script's standard output is hidden; its errors
    // remain visible.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("make-demo-prefix failed");
  }
  fs::path DriveC() const { return dir_ / "drive_c"; }

 private:
  // The order of these members matters: dir_ is built from base_, and env_ from dir_.
  testsupport::TempDir base_{"dr4demo"};
  fs::path dir_;
  ScopedEnv env_;
};

// The suite's world: a prefix of the test's own, the stand-in's folders under "D:\Company".
class PosixCommonFolderWorld {
 public:
  PosixCommonFolderWorld() { prefix_.WriteSystemReg("win64", ""); }

  platform::ILibrary& Library() { return platform::ILibrary::Native(); }
  void InstallBesideProgram(bool lackingTempFolder) {
    copies_.push_back(
        std::make_unique<ScopedCopy>(StandInFolderLibrary(lackingTempFolder),
                                     testsupport::ProgramPath().parent_path() / "QOR3FLDR.DLL"));
  }
  // The Windows path in the variable and the Unix path of the copy name the same folder:
  // C:\Family\Bin is drive_c/Family/Bin. The copy is the variant without the temp folder's export.
  void InstallFamilyLibraryInBinFolder() {
    bin_.emplace("QOR3FLDR_BIN", "C:\\Family\\Bin");
    copies_.push_back(std::make_unique<ScopedCopy>(
        StandInFolderLibrary(true), prefix_.DriveC() / "Family" / "Bin" / "Family.DLL"));
  }

 private:
  // Must stay before root_: it clears QOR3FLDR_ROOT as well, and declared later it would wipe out
  // the value root_ sets.
  StandInDefaults defaults_;
  ScopedEnv root_{"QOR3FLDR_ROOT", "D:\\Company"};
  // Empty until a test installs the family library, so that the bin folder otherwise keeps its
  // default answer.
  std::optional<ScopedEnv> bin_;
  TempPrefix prefix_;
  // Declared last and so destroyed first, while the prefix that may hold some of the copies still
  // exists.
  std::vector<std::unique_ptr<ScopedCopy>> copies_;
};

}  // namespace

namespace conformance {
// Runs every test of the shared suite with PosixCommonFolderWorld as its world.
INSTANTIATE_TYPED_TEST_SUITE_P(Posix, CommonFolderConformance, PosixCommonFolderWorld);
}  // namespace conformance

namespace {

// CommonFolder() hands out a shared object that outlives the call. It is freed before each test,
// so that none left from another prefix is used, and again afterwards. The destructor's body runs
// before the member defaults is destroyed, so the variables are still cleared at that moment.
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
  // The library lies under Program Files (x86), yet its root is C:\QOR: the folders are what the
  // library answers, not where it was found.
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
  // The target is relative to the folder of the drive links inside the prefix, so D: becomes
  // drive_d beside drive_c.
  prefix.AddDrive('d', "../drive_d");
  // Wine's registry text doubles each backslash, and the raw string keeps them doubled. ComSpec is
  // on d:, the drive where the library is put below; Program Files (x86) is named but gets no
  // copy.
  prefix.WriteSystemReg("win64", R"reg([Software\\Microsoft\\Windows\\CurrentVersion] 0
"ProgramFilesDir (x86)"="C:\\Program Files (x86)"

[System\\CurrentControlSet\\Control\\Session Manager\\Environment] 0
"ComSpec"=str(2):"d:\\command\\cmd.exe"
)reg");
  const ScopedCopy installed(StandInFolderLibrary(),
                             prefix.Dir() / "drive_d" / "QOR" / "QOR3FLDR.DLL");
  // Only the root is moved, and the shared folder follows it: D:\Company gives D:\Company\Shared
  // Files.
  const ScopedEnv root("QOR3FLDR_ROOT", "D:\\Company");
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.CompanyRootFolder(), u"D:\\Company");
  EXPECT_EQ(folder.SharedFolder(), u"D:\\Company\\Shared Files");
}

TEST_F(ComFolderPosixTest, TheLibrarysAnswersComeThroughCodePage932) {
  TempPrefix prefix;
  prefix.WriteSystemReg("win64", "");
  const ScopedCopy beside(StandInFolderLibrary(),
                          testsupport::ProgramPath().parent_path() / "QOR3FLDR.DLL");
  // The value is set as narrow text and expected back as UTF-16. Characters outside ASCII are
  // needed, because plain letters would survive a wrong code page unnoticed.
  const ScopedEnv data("QOR3FLDR_DATA", "E:\\データ");
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.DataFolder(), u"E:\\データ") << "through code page 932 and back";
}

TEST_F(ComFolderPosixTest, InAThirtyTwoBitPrefixALibraryLackingAnExportBreaksOnlyThatFolder) {
  TempPrefix prefix;
  prefix.WriteSystemReg("win32", R"([Software\\Microsoft\\Windows\\CurrentVersion] 0
"ProgramFilesDir"="C:\\Program Files"
)");
  // The argument true picks the variant without QOR_GetTempFolder. A 32-bit prefix has only the
  // plain Program Files, so the copy goes there.
  const ScopedCopy installed(StandInFolderLibrary(true), prefix.DriveC() / "Program Files" / "QOR" /
                                                             "Shared Files" / "QOR3FLDR.DLL");
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.BinFolder(), u"C:\\QOR\\Bin");
  // Construction and BinFolder() have already succeeded: the missing export is reported only when
  // its own folder is asked for, and the message names it.
  EXPECT_THAT([&] { folder.TempFolder(); },
              Raises<Exception>(u"共通ＤＬＬの環境が壊れています：QOR_GetTempFolder"));
  EXPECT_EQ(folder.ProgramFilesFolderX64(), u"C:\\Program Files") << "a 32-bit system";
}

TEST_F(ComFolderPosixTest, TheDocumentsFolderCountsOnlyWhenItExists) {
  TempPrefix prefix;
  prefix.WriteSystemReg("win64", "");
  // Without this folder the answer would be the drive's root, as in the demo prefix's test.
  fs::create_directories(prefix.DriveC() / "users" / "Public" / "Documents");
  const ScopedCopy beside(StandInFolderLibrary(),
                          testsupport::ProgramPath().parent_path() / "QOR3FLDR.DLL");
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.MyDocumentsFolder(), u"C:\\users\\Public\\Documents");
  // Set after the object was made and had already answered once, so the second call shows that the
  // answer is not kept. D:\Nowhere does not exist and is cut down to D:\.
  const ScopedEnv documents("QOR3FLDR_DOCUMENTS", "D:\\Nowhere");
  EXPECT_EQ(folder.MyDocumentsFolder(), u"D:\\");
}

}  // namespace
