// The component's two version properties, the version file, and the catalogue paths its
// constructor fixes from the common folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "appinfo/CatalogueAppInfo.h"
#include "appinfo/aaAppIf.h"
#include "base/ssExcept.h"
#include "platform/CodePage.h"
#include "platform/Seam.h"
#include "support/FakeCommonFolder.h"
#include "support/FakeFileSystem.h"
#include "support/FakeRegistry.h"
#include "support/Matchers.h"
#include "support/UninstallEntry.h"
#include "support/UnixRootDrive.h"
#include "sysinfo/aaDotNetAppInfo.h"

namespace {

namespace fs = std::filesystem;

// FreeDotNetSysArray runs before and after each test, so registered systems loaded by one test
// cannot answer in the next.
class AppInfoVersionTest : public testing::Test {
 protected:
  // The members are already set up when this body runs, and still alive when the destructor's body
  // runs, so both calls happen with the fakes in place.
  AppInfoVersionTest() { FreeDotNetSysArray(); }
  ~AppInfoVersionTest() override { FreeDotNetSysArray(); }

  void Register(StringView id, StringView version) { RegisterSystem(registry, id, {}, version); }

  ScopedCommonFolder common{u"C:\\QOR\\Bin"};
  FakeRegistry registry;
  FakeFileSystem files;
  // Declared after the fakes they refer to, so the services are taken back before the fakes are
  // destroyed.
  platform::ScopedService<platform::IRegistry> use_registry{registry};
  platform::ScopedService<platform::IFileSystem> use_files{files};
};

TEST_F(AppInfoVersionTest, TheCatalogueFilesLieInTheSharedAndDataFolders) {
  struct Case {
    const char16_t* shared;
    const char16_t* data;
    const char16_t* menuPath;
    const char16_t* sysinfoPath;
  };
  // Plain concatenation: an empty folder gives the root, a trailing "\" a doubled one.
  const Case cases[] = {
      {u"C:\\QOR\\Shared Files", u"C:\\QOR\\Data", u"C:\\QOR\\Shared Files\\wmenu.ini",
       u"C:\\QOR\\Data\\sysinfov.dat"},
      {u"", u"", u"\\wmenu.ini", u"\\sysinfov.dat"},
      {u"D:\\", u"D:\\Data\\", u"D:\\\\wmenu.ini", u"D:\\Data\\\\sysinfov.dat"},
  };
  for (const Case& c : cases) {
    common.Folder().SetSharedFolder(c.shared);
    common.Folder().SetDataFolder(c.data);
    // Built anew for each case and only after both folders are set, because a component that
    // already exists keeps the paths it was constructed with.
    const CatalogueAppInfo info(nullptr);
    EXPECT_EQ(info.MenuPath(), c.menuPath);
    EXPECT_EQ(info.SysinfoPath(), c.sysinfoPath);
  }
}

TEST_F(AppInfoVersionTest, AnErrorOfTheCommonFoldersFailsConstruction) {
  common.Folder().Break();
  EXPECT_THROW(TaaAppInfo info(nullptr), Exception);
}

TEST_F(AppInfoVersionTest, WithoutCatalogueTheRegisteredVersionIsAlsoTheDisplayText) {
  Register(u"DR4DD", u"2016年10月版");
  CatalogueAppInfo info(nullptr);
  // The id differs in case from the registered one, so the lookup has to ignore case.
  info.SetProgramID(u"dr4dd");
  const TaaVersion& version = info.Version();
  EXPECT_EQ(version.VersionYYYY(), 2016);
  EXPECT_EQ(version.VersionMM(), 10);
  EXPECT_EQ(version.DispVersionString(), u"2016年10月版");
}

TEST_F(AppInfoVersionTest, WithNeitherCatalogueNorTableTheVersionIsEmpty) {
  CatalogueAppInfo info(nullptr);
  info.SetProgramID(u"DR4DD");
  EXPECT_FALSE(info.Version().IsGoodVersion());
}

TEST_F(AppInfoVersionTest, ThePreferredMenuFileGivesVersionAndDisplayText) {
  Register(u"DR4DD", u"2016年10月版");
  CatalogueAppInfo info(nullptr);
  info.SetProgramID(u"DR4DD");
  info.menu = {{u"Version", u"2015年04月版A"}, {u"DispVersion", u"平成27年4月版"}};
  // A two-digit year with a dot is read too: 14.04 becomes year 2014, month 4, and is written back
  // in the long notation.
  info.sysinfo = {{u"ver", u"第14.04版"}};
  EXPECT_EQ(info.Version().VersionString(), u"2015年04月版A");
  EXPECT_EQ(info.Version().DispVersionString(), u"平成27年4月版");

  // Otherwise the system-information file's, without a display text of its own.
  info.prefer_menu = false;
  EXPECT_EQ(info.Version().VersionString(), u"2014年04月版");
  EXPECT_EQ(info.Version().DispVersionString(), u"2014年04月版");

  // A catalogue version that is no version leaves it to the table.
  info.sysinfo = {{u"ver", u"unknown"}};
  // The menu still holds 2015年04月版A, but it is not tried once the system-information file is the
  // chosen source; the registered 2016 entry answers.
  EXPECT_EQ(info.Version().VersionString(), u"2016年10月版");
}

TEST_F(AppInfoVersionTest, VersionIsOneObjectRewrittenByEachRead) {
  Register(u"DR4DD", u"2016年10月版");
  Register(u"HQBDD", u"2017年04月版");
  CatalogueAppInfo info(nullptr);
  info.SetProgramID(u"DR4DD");
  TaaVersion& first = info.Version();
  info.SetProgramID(u"HQBDD");
  TaaVersion& second = info.Version();
  EXPECT_EQ(&first, &second);
  // The reference taken for DR4DD now shows HQBDD's year, so a caller that needs both versions
  // must copy the first before reading again.
  EXPECT_EQ(first.VersionYYYY(), 2017);
}

// The current folder of the test, a fresh one, restored at the end.
class VersionFileTest : public testing::Test {
 protected:
  VersionFileTest() : saved_(fs::current_path()) {
    // The random suffix keeps runs at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("dr4ver-" + std::to_string(std::random_device()()));
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  ~VersionFileTest() override {
    // The old current folder comes back first, since some systems refuse to delete the current
    // one. The error code keeps a failed removal from throwing out of the destructor.
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  void WriteVersionFile(const std::string& bytes) {
    // Binary mode keeps the bytes as given. The temporary stream closes at the end of the
    // statement, so the file is complete before it is read, and an earlier file is replaced.
    std::ofstream(folder_ / "_version.qor", std::ios::binary) << bytes;
  }

  ScopedCommonFolder common{u""};

 private:
  testsupport::UnixRootDrive drives_;
  fs::path saved_;
  fs::path folder_;
};

// Four digits of year, two of month, then up to five bytes of release that end at a zero byte or
// at the eleventh byte: 201604ABCDE gives 2016, 4 and ABCDE with no zero to stop it.
TEST_F(VersionFileTest, MyVersionReadsTheCompactFormFromTheFirstElevenBytes) {
  struct Case {
    std::string file;
    int year;
    int month;
    String release;
  };
  // The letters XYZ follow directly on byte 10, so a read that ran too far would show up in the
  // release of the second case.
  const std::string tail = "XYZ" + std::string(8, '\0');  // bytes 11 to 21, never read
  const Case cases[] = {
      {std::string("201610A") + std::string(4, '\0') + tail, 2016, 10, u"A"},
      {"201604ABCDE" + tail, 2016, 4, u"ABCDE"},
      // ANSI text in the Japanese code page.
      {"201604" + StringToAnsi(u"改訂") + std::string(1, '\0') + tail, 2016, 4, u"改訂"},
  };
  TaaAppInfo info(nullptr);
  for (const Case& c : cases) {
    // A file of fewer bytes would raise an error instead of giving a version. The third case adds
    // up as 6 digits, 4 bytes for two double-byte characters, 1 zero and 11 of tail.
    ASSERT_EQ(c.file.size(), 22u);
    WriteVersionFile(c.file);
    // The stale text must be gone after the next read; without it, the last check could not tell a
    // cleared display text from one never set.
    info.MyVersion().SetDispVersionString(u"left from before");
    const TaaVersion& version = info.MyVersion();
    EXPECT_EQ(version.VersionYYYY(), c.year);
    EXPECT_EQ(version.VersionMM(), c.month);
    EXPECT_EQ(version.ReleaseNo(), c.release);
    // No display text of its own: the notation stands for it.
    EXPECT_EQ(version.DispVersionString(), version.VersionString());
  }
}

TEST_F(VersionFileTest, AMissingVersionFileGivesTheEmptyVersion) {
  TaaAppInfo info(nullptr);
  // A missing file is an ordinary state that gives an empty version, unlike a file that exists but
  // is too short, which throws.
  EXPECT_FALSE(info.MyVersion().IsGoodVersion());
  EXPECT_EQ(ReadMyVersionText(), u"");
}

TEST_F(VersionFileTest, AShortVersionFileIsAnEndOfFileError) {
  WriteVersionFile("201610A");
  TaaAppInfo info(nullptr);
  EXPECT_THAT([&] { info.MyVersion(); }, Raises<EInOutError>(SReadBeyondEndOfFile));
}

TEST_F(VersionFileTest, WithoutAProgramIdVersionIsMyVersion) {
  // 7 characters and 15 zeros make the full 22 bytes.
  WriteVersionFile("201610A" + std::string(15, '\0'));
  TaaAppInfo info(nullptr);
  TaaVersion& version = info.Version();
  // The addresses are compared because both properties must hand out the same object, not equal
  // copies.
  EXPECT_EQ(&version, &info.MyVersion());
  EXPECT_EQ(version.VersionYYYY(), 2016);
}

TEST_F(VersionFileTest, ReadVersionFileZeroesTheBufferForAMissingFile) {
  TVersionFileBuffer buffer;
  // Filled with a non-zero byte first, so the zeros found afterwards can only come from the call.
  buffer.fill(0x55);
  ReadVersionFile(u"_version.qor", buffer);
  EXPECT_EQ(buffer, TVersionFileBuffer{});
}

}  // namespace
