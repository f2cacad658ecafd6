// The common folders of the Windows build finding the stand-in folder library by the real
// search: the conformance suite, and under the Program Files folder and on the command
// interpreter's drive.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <vector>

#include "env/ssComFolder.h"
#include "platform/CommonFolderConformance.h"
#include "platform/Library.h"
#include "platform/win32/Win32TestSupport.h"
#include "vcl/Registry.h"

namespace {

namespace fs = std::filesystem;
using win32test::ScopedCopy;
using win32test::ScopedVariable;
using win32test::StandInFolderLibrary;

String CurrentVersionValue(StringView name) {
  // The 64-bit view is requested because Windows redirects a 32-bit program to its own copy of
  // this key, where ProgramFilesDir names the x86 folder.
  TRegistry registry(platform::KEY_READ_ACCESS | platform::KEY_WOW64_64KEY_FLAG);
  if (!registry.OpenKeyReadOnly(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion")) return {};
  return registry.ReadString(name);
}

fs::path PathOf(const String& windowsPath) {
  // wchar_t is 16 bits wide on Windows, so the UTF-16 units can be copied one by one.
  return fs::path(std::wstring(windowsPath.begin(), windowsPath.end()));
}

// The suite's world: the stand-in's folders under "D:\Company".
class Win32CommonFolderWorld {
 public:
  platform::ILibrary& Library() { return platform::ILibrary::Native(); }
  void InstallBesideProgram(bool lackingTempFolder) {
    copies_.push_back(
        std::make_unique<ScopedCopy>(StandInFolderLibrary(lackingTempFolder),
                                     win32test::ExePath().parent_path() / "QOR3FLDR.DLL"));
  }
  void InstallFamilyLibraryInBinFolder() {
    // Replaces the empty setting made by noBin_. As bin_ is declared later it is destroyed
    // earlier, so the two settings are undone in reverse order.
    bin_.emplace("QOR3FLDR_BIN", StringToUtf8(binFolder_.Text()));
    copies_.push_back(
        std::make_unique<ScopedCopy>(StandInFolderLibrary(true), binFolder_.Path() / "Family.DLL"));
  }

 private:
  ScopedVariable root_{"QOR3FLDR_ROOT", "D:\\Company"};
  ScopedVariable noBin_{"QOR3FLDR_BIN", std::nullopt};
  ScopedVariable comspec_{"COMSPEC", std::nullopt};
  win32test::TempFolder binFolder_;
  std::optional<ScopedVariable> bin_;
  // Declared last and so destroyed first, while binFolder_, which may hold one of the copies,
  // still exists.
  std::vector<std::unique_ptr<ScopedCopy>> copies_;
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, CommonFolderConformance, Win32CommonFolderWorld);
}  // namespace conformance

namespace {

class ComFolderWin32Test : public testing::Test {
 protected:
  // The members are initialised before this body runs, and the destructor body runs before they
  // are destroyed, so both calls happen with the fixture's variables in place.
  ComFolderWin32Test() { FreeCommonFolder(); }
  ~ComFolderWin32Test() override { FreeCommonFolder(); }

  ScopedVariable root{"QOR3FLDR_ROOT", "D:\\Company"};
  ScopedVariable bin{"QOR3FLDR_BIN", std::nullopt};
  ScopedVariable comspec{"COMSPEC", std::nullopt};
};

TEST_F(ComFolderWin32Test, AsAThirtyTwoBitProgramSeesTheProgramFilesFolders) {
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.ProgramFilesFolder(), CurrentVersionValue(u"ProgramFilesDir (x86)"));
  EXPECT_EQ(folder.ProgramFilesFolderX64(), CurrentVersionValue(u"ProgramFilesDir"));
}

TEST_F(ComFolderWin32Test, TheSecondAttemptLooksUnderProgramFiles) {
  // This temporary object is gone before the library is copied; the search under test is made by
  // the second object below.
  const String programFiles = TssCommonFolder(u"").ProgramFilesFolder();
  ASSERT_FALSE(programFiles.empty());
  const ScopedCopy installed(StandInFolderLibrary(),
                             PathOf(programFiles) / "QOR" / "Shared Files" / "QOR3FLDR.DLL");
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.SharedFolder(), u"D:\\Company\\Shared Files");
}

TEST_F(ComFolderWin32Test, TheThirdAttemptLooksOnTheCommandInterpretersDrive) {
  // Overrides the fixture's COMSPEC for this test. The lower-case c: must still lead to
  // C:\QOR\QOR3FLDR.DLL, and the expected Data folder then comes from QOR3FLDR_ROOT.
  const ScopedVariable lowerCase("COMSPEC", "c:\\windows\\system32\\cmd.exe");
  const ScopedCopy installed(StandInFolderLibrary(), PathOf(u"C:\\QOR\\QOR3FLDR.DLL"));
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.DataFolder(), u"D:\\Company\\Data");
}

}  // namespace
