// What the common folders and the family's library loaders do alike over the native services of
// each platform and over the unit tests' fakes: written once, instantiated for each with a world
// that places the family's folder library (or a stand-in of it) where the suite asks.
//
// A world W gives:
//   platform::ILibrary& Library();
//   void InstallBesideProgram(bool lackingTempFolder);
//                         the folder library where the plain name "QOR3FLDR.DLL" finds it
//   void InstallFamilyLibraryInBinFolder();
//                         moves the folder library's binary folder to a folder of its own that
//                         holds "Family.DLL", a copy of the folder library lacking
//                         "QOR_GetTempFolder"
// Its folder library answers for a company root of "D:\Company". The fixture frees the
// process-wide instance before and after each test.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/ssExcept.h"
#include "env/ssComFolder.h"
#include "env/ssDll.h"
#include "env/ssLoadLib.h"
#include "platform/Library.h"
#include "support/Matchers.h"

namespace conformance {

template <class World>
class CommonFolderConformance : public testing::Test {
 protected:
  CommonFolderConformance() { FreeCommonFolder(); }
  // A loaded library cannot be deleted on Windows: released before the world's files go.
  ~CommonFolderConformance() override { FreeCommonFolder(); }

  World world;
};

TYPED_TEST_SUITE_P(CommonFolderConformance);

TYPED_TEST_P(CommonFolderConformance, APlainNameFindsTheLibraryBesideTheProgram) {
  this->world.InstallBesideProgram(false);
  TssCommonFolder* folder = CommonFolder();
  EXPECT_EQ(folder->CompanyRootFolder(), u"D:\\Company");
  EXPECT_EQ(folder->BinFolder(), u"D:\\Company\\Bin");
  EXPECT_EQ(folder->GetAllUsersAppDataFolder(u"DR4"), u"C:\\ProgramData\\QOR\\DR4");
}

TYPED_TEST_P(CommonFolderConformance, ALibraryLackingAnExportBreaksOnlyThatFolder) {
  this->world.InstallBesideProgram(true);
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.BinFolder(), u"D:\\Company\\Bin");
  EXPECT_THAT([&] { folder.TempFolder(); },
              Raises<Exception>(u"共通ＤＬＬの環境が壊れています：QOR_GetTempFolder"));
}

TYPED_TEST_P(CommonFolderConformance, WithoutALibraryFoldersAreEmptyAndDocumentsAreTheRootOfC) {
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.BinFolder(), u"");
  EXPECT_EQ(folder.DataFolder(), u"");
  EXPECT_EQ(folder.TempFolder(), u"");
  EXPECT_EQ(folder.SharedFolder(), u"");
  EXPECT_EQ(folder.CompanyRootFolder(), u"");
  EXPECT_EQ(folder.MyDocumentsFolder(), u"C:\\");
  EXPECT_EQ(folder.GetAllUsersAppDataFolder(u"DR4"), u"");
}

// With the family's "Family.DLL" in the binary folder, both library loaders find that copy and
// not the full folder library beside the program.
TYPED_TEST_P(CommonFolderConformance, TheFamilysLibrariesComeFromTheBinFolderBeforeThePlainName) {
  this->world.InstallBesideProgram(false);
  this->world.InstallFamilyLibraryInBinFolder();
  platform::ILibrary& library = this->world.Library();
  {
    const platform::UniqueLibrary family(library, LoadBinFolderLibrary(u"family.dll"));
    ASSERT_TRUE(family);
    EXPECT_EQ(family.Proc("QOR_GetTempFolder"), nullptr);
    EXPECT_NE(family.Proc("QOR_GetBinFolder"), nullptr);
  }
  TssDll dll(nullptr);
  dll.SetDllName(u"Family.DLL");
  ASSERT_TRUE(dll.Load());
  EXPECT_NE(dll.GetFuncAddress(u"QOR_GetBinFolder"), nullptr);
  EXPECT_EQ(dll.GetFuncAddress("QOR_GetTempFolder"), nullptr);
  EXPECT_TRUE(dll.isLoadErr());
}

REGISTER_TYPED_TEST_SUITE_P(CommonFolderConformance, APlainNameFindsTheLibraryBesideTheProgram,
                            ALibraryLackingAnExportBreaksOnlyThatFolder,
                            WithoutALibraryFoldersAreEmptyAndDocumentsAreTheRootOfC,
                            TheFamilysLibrariesComeFromTheBinFolderBeforeThePlainName);

}  // namespace conformance
