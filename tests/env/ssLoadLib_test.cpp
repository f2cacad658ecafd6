/*
 * Checks LoadBinFolderLibrary, which tries a library in the Bin folder, then by its plain name,
 * and leaves the handle to the caller to release. A fake common folder supplies the Bin folder,
 * and a fake library service records the names asked for and counts open handles.
 */
#include "env/ssLoadLib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/ssExcept.h"
#include "platform/Seam.h"
#include "support/FakeCommonFolder.h"
#include "support/FakeLibrary.h"

namespace {

using testing::ElementsAre;

class LoadLibTest : public testing::Test {
 protected:
  ~LoadLibTest() override { EXPECT_EQ(libraries.OpenHandles(), 0) << "a library was not released"; }

  // The caller's part: release what was loaded.
  platform::LibHandle LoadAndRelease(StringView name) {
    const platform::LibHandle handle = LoadBinFolderLibrary(name);
    // Zero means that nothing was loaded, so there is nothing to release.
    if (handle != 0) libraries.Free(handle);
    return handle;
  }

  ScopedCommonFolder common{u"C:\\QOR\\Bin"};
  FakeLibrary libraries;
  platform::ScopedService<platform::ILibrary> use_libraries{libraries};
};

TEST_F(LoadLibTest, TheBinFolderComesFirstThenThePlainName) {
  libraries.Add(u"C:\\QOR\\Bin\\Qor3Acl.DLL", {"QOR_AddAce"}).Add(u"Qor3Acl.DLL", {"QOR_AddAce"});
  EXPECT_NE(LoadAndRelease(u"Qor3Acl.DLL"), 0u);
  EXPECT_THAT(libraries.Asked(), ElementsAre(u"C:\\QOR\\Bin\\Qor3Acl.DLL"));

  libraries.Add(u"QOR3DVD.DLL", {"IsDVDRAM"});
  EXPECT_NE(LoadAndRelease(u"QOR3DVD.DLL"), 0u);
  // The record runs on from the first load, hence its entry at the front.
  EXPECT_THAT(libraries.Asked(), ElementsAre(u"C:\\QOR\\Bin\\Qor3Acl.DLL",
                                             u"C:\\QOR\\Bin\\QOR3DVD.DLL", u"QOR3DVD.DLL"));
}

TEST_F(LoadLibTest, NothingLoadedIsAZeroHandle) {
  EXPECT_EQ(LoadAndRelease(u"qor3fmt.DLL"), 0u);
  EXPECT_EQ(libraries.Asked().size(), 2u);
}

TEST_F(LoadLibTest, AnEmptyBinFolderGivesARootPath) {
  common.Folder().SetBinFolder(u"");
  LoadAndRelease(u"QOR3DVD.DLL");
  EXPECT_THAT(libraries.Asked(), ElementsAre(u"\\QOR3DVD.DLL", u"QOR3DVD.DLL"));
}

TEST_F(LoadLibTest, AnExceptionOfTheCommonFoldersPassesOn) {
  common.Folder().Break();
  EXPECT_THROW(LoadBinFolderLibrary(u"QOR3DVD.DLL"), Exception);
  // The Bin folder is read before the first attempt, and its failure does not lead on to the plain
  // name.
  EXPECT_TRUE(libraries.Asked().empty());
}

}  // namespace
