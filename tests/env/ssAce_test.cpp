#include "env/ssAce.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drives/DriveFixture.h"
#include "env/ssComFolder.h"

namespace {

using platform::DRIVE_CDROM_CODE;
using platform::DRIVE_FIXED_CODE;
using platform::DRIVE_REMOTE_CODE;
using platform::VER_PLATFORM_WIN32_NT_ID;
using platform::VER_PLATFORM_WIN32_WINDOWS_ID;

constexpr char16_t kAclLibrary[] = u"C:\\QOR\\Bin\\Qor3Acl.DLL";

// What the fake "QOR_AddAce" was given, and what it answers.
struct AclCalls {
  static inline int32_t answer = 0;
  static inline std::vector<std::string> folders;
};

int32_t DR4_WINAPI FakeAddAce(const char* folder) {
  AclCalls::folders.emplace_back(folder);
  return AclCalls::answer;
}

// The library service whose failed loads and look-ups leave the thread's last error as Windows
// does: 126 for a module that is not found, 127 for a missing export.
class LastErrorLibrary final : public platform::ILibrary {
 public:
  LastErrorLibrary(platform::ILibrary& inner, platform::IErrorState& thread)
      : inner_(inner), thread_(thread) {}
  platform::LibHandle Load(StringView fileName) override {
    const platform::LibHandle handle = inner_.Load(fileName);
    if (handle == 0) thread_.SetLastError(126);
    return handle;
  }
  platform::LibProc GetProc(platform::LibHandle library, const char* procName) override {
    const platform::LibProc proc = inner_.GetProc(library, procName);
    if (!proc) thread_.SetLastError(127);
    return proc;
  }
  void Free(platform::LibHandle library) override { inner_.Free(library); }
  String ExeFileName() override { return inner_.ExeFileName(); }

 private:
  platform::ILibrary& inner_;
  platform::IErrorState& thread_;
};

class AceTest : public drivetest::DriveFixture {
 protected:
  AceTest() {
    AclCalls::answer = 0;
    AclCalls::folders.clear();
    AddDrive(u'C', DRIVE_FIXED_CODE).info.FileSystemName = u"NTFS";
    files.AddDirectory(u"C:\\");
  }
  void AddAclLibrary() { libraries.Add(kAclLibrary, {{"QOR_AddAce", ProcAddress(&FakeAddAce)}}); }
  bool AclLibraryAsked() const {
    for (const String& name : libraries.Asked()) {
      if (name.find(u"Qor3Acl") != String::npos) return true;
    }
    return false;
  }
  void SetVersion(uint32_t platformId, uint32_t major, uint32_t minor) {
    versions.Report(platformId, major, minor);
  }

  LastErrorLibrary lastErrors{libraries, errors};
  platform::ScopedService<platform::ILibrary> useLastErrors{lastErrors};
};

TEST_F(AceTest, GrantsThroughTheLibraryWithTheFolderInTheAnsiCodePage) {
  AddAclLibrary();
  files.AddDirectory(u"C:\\共有");
  EXPECT_TRUE(AddAce(u"C:\\共有"));
  EXPECT_THAT(AclCalls::folders, testing::ElementsAre("C:\\\x8B\xA4\x97\x4C"));
}

struct NothingLoadedCase {
  const char* name;
  uint32_t platformId;
  const char16_t* folder;
  const char16_t* fileSystem;  // of drive C
  bool expected;
};

class AceNothingLoadedTest : public AceTest,
                             public testing::WithParamInterface<NothingLoadedCase> {};

TEST_P(AceNothingLoadedTest, AnswersWithoutLoadingTheLibrary) {
  const NothingLoadedCase& c = GetParam();
  AddAclLibrary();
  SetVersion(c.platformId, c.platformId == VER_PLATFORM_WIN32_NT_ID ? 6 : 4, 10);
  volumes.Drive(u'C').info.FileSystemName = c.fileSystem;
  EXPECT_EQ(AddAce(c.folder), c.expected);
  EXPECT_FALSE(AclLibraryAsked());
  EXPECT_TRUE(AclCalls::folders.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AceNothingLoadedTest,
    testing::Values(
        // Nothing to grant outside the NT family, even for no folder at all.
        NothingLoadedCase{"NotNt", VER_PLATFORM_WIN32_WINDOWS_ID, u"C:\\QOR", u"NTFS", true},
        NothingLoadedCase{"NotNtEmptyPath", VER_PLATFORM_WIN32_WINDOWS_ID, u"", u"NTFS", true},
        NothingLoadedCase{"EmptyPath", VER_PLATFORM_WIN32_NT_ID, u"", u"NTFS", false},
        // A network path has no drive letter, so no NTFS volume.
        NothingLoadedCase{"NetworkPath", VER_PLATFORM_WIN32_NT_ID, u"\\\\server\\share\\QOR",
                          u"NTFS", true},
        NothingLoadedCase{"FatVolume", VER_PLATFORM_WIN32_NT_ID, u"C:\\QOR", u"FAT32", true}),
    [](const testing::TestParamInfo<NothingLoadedCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(AceTest, ARefusalOfTheLibraryIsFalseAndNoError) {
  AddAclLibrary();
  AclCalls::answer = 5;
  EXPECT_FALSE(AddAce(u"C:\\QOR"));
  EXPECT_EQ(AclCalls::folders.size(), 1u);
}

TEST_F(AceTest, AnAbsentLibraryRaisesWithTheSystemsErrorCode) {
  EXPECT_THAT(
      [] { AddAce(u"C:\\QOR"); },
      testing::Throws<ErrAce>(testing::Property(
          &ErrAce::Message,
          testing::Eq(u"Qor3Acl.DLLファイルが存在しないか、もしくは壊れています。 (126)"))));
}

TEST_F(AceTest, ALibraryWithoutTheExportRaisesAndIsReleased) {
  libraries.Add(kAclLibrary, {"QOR_Other"});
  EXPECT_THAT([] { AddAce(u"C:\\QOR"); },
              testing::Throws<ErrAce>(testing::Property(
                  &ErrAce::Message, testing::Eq(u"Qor3Acl.DLL関数の取得に失敗しました。 (127)"))));
  EXPECT_TRUE(AclLibraryAsked());
  EXPECT_EQ(libraries.OpenHandles(), 0);
}

TEST_F(AceTest, ForceDirectoriesCreatesEveryMissingParentInOrder) {
  files.AddDirectory(u"C:\\QOR");
  EXPECT_TRUE(ForceDirectories(u"C:\\QOR\\Shared Files\\Data\\"));
  EXPECT_THAT(entries.createdDirectories,
              testing::ElementsAre(u"C:\\QOR\\Shared Files", u"C:\\QOR\\Shared Files\\Data"));
  // An existing folder is a success and creates nothing more.
  EXPECT_TRUE(ForceDirectories(u"C:\\QOR\\Shared Files\\Data"));
  EXPECT_EQ(entries.createdDirectories.size(), 2u);
}

TEST_F(AceTest, ForceDirectoriesRefusesAnEmptyPathAndOneThatClimbsAboveItsDrive) {
  EXPECT_THAT([] { ForceDirectories(u""); },
              testing::Throws<EInOutError>(testing::Property(
                  &EInOutError::Message, testing::Eq(u"ディレクトリを作成できません"))));
  EXPECT_FALSE(ForceDirectories(u"C:\\QOR\\..\\..\\Windows\\Evil"));
  EXPECT_TRUE(entries.createdDirectories.empty());
  // Climbing back inside the drive is a plain path.
  EXPECT_TRUE(ForceDirectories(u"C:\\QOR\\..\\Other"));
  EXPECT_THAT(entries.createdDirectories, testing::ElementsAre(u"C:\\Other"));
}

TEST_F(AceTest, ForceDirectoriesIsFalseWhenAFolderCannotBeCreated) {
  volumes.Drive(u'C').createDirectoryError = 5;
  EXPECT_FALSE(ForceDirectories(u"C:\\QOR\\Data"));
}

TEST_F(AceTest, MakeFolderGrantsOnlyWhatItCouldCreate) {
  AddAclLibrary();
  EXPECT_TRUE(CommonFolder()->MakeFolder(u"C:\\QOR\\Temp"));
  EXPECT_THAT(AclCalls::folders, testing::ElementsAre("C:\\QOR\\Temp"));

  volumes.Drive(u'C').createDirectoryError = 5;
  EXPECT_FALSE(CommonFolder()->MakeFolder(u"C:\\QOR\\Locked"));
  EXPECT_EQ(AclCalls::folders.size(), 1u);
}

class CompanyRootTest : public AceTest {
 protected:
  CompanyRootTest() {
    common.Folder().SetCompanyRootFolder(u"C:\\QOR");
    AddAclLibrary();
  }
};

TEST_F(CompanyRootTest, WithoutACompanyRootNothingIsMade) {
  common.Folder().SetCompanyRootFolder(u"");
  EXPECT_FALSE(CommonFolder()->MakeCompanyRootFolder(u""));
  EXPECT_TRUE(entries.createdDirectories.empty());
}

TEST_F(CompanyRootTest, AnExistingRootIsLeftUntouched) {
  files.AddDirectory(u"C:\\QOR");
  EXPECT_FALSE(CommonFolder()->MakeCompanyRootFolder(u""));
  EXPECT_TRUE(entries.createdDirectories.empty());
  EXPECT_FALSE(AclLibraryAsked());
}

TEST_F(CompanyRootTest, TheDriveOfTheArgumentReplacesTheRootsDrive) {
  AddDrive(u'E', DRIVE_FIXED_CODE).info.FileSystemName = u"NTFS";
  EXPECT_TRUE(CommonFolder()->MakeCompanyRootFolder(u"E"));
  EXPECT_THAT(entries.createdDirectories, testing::ElementsAre(u"E:\\QOR"));
  EXPECT_THAT(AclCalls::folders, testing::ElementsAre("E:\\QOR"));
}

TEST_F(CompanyRootTest, AFatVolumeGivesTheCreationsResultAndNeverLoadsTheLibrary) {
  volumes.Drive(u'C').info.FileSystemName = u"FAT32";
  EXPECT_TRUE(CommonFolder()->MakeCompanyRootFolder(u""));
  volumes.Drive(u'C').createDirectoryError = 5;
  files.Remove(u"C:\\QOR");
  EXPECT_FALSE(CommonFolder()->MakeCompanyRootFolder(u""));
  EXPECT_FALSE(AclLibraryAsked());
}

TEST_F(CompanyRootTest, ARootThatCouldNotBeCreatedIsAFailureAndNothingIsGranted) {
  // The library would grant (answer 0) on the path; the folder still does not exist.
  SetVersion(VER_PLATFORM_WIN32_NT_ID, 10, 0);
  volumes.Drive(u'C').createDirectoryError = 5;
  EXPECT_FALSE(CommonFolder()->MakeCompanyRootFolder(u""));
  EXPECT_FALSE(DirectoryExists(u"C:\\QOR"));
  EXPECT_FALSE(AclLibraryAsked());
}

struct GrantCase {
  const char* name;
  uint32_t major, minor;
  uint32_t driveType;
  bool granted;
};

class CompanyRootGrantTest : public CompanyRootTest,
                             public testing::WithParamInterface<GrantCase> {};

TEST_P(CompanyRootGrantTest, GrantsFromXpOnAndOnDrivesThatAreNotFixed) {
  const GrantCase& c = GetParam();
  SetVersion(VER_PLATFORM_WIN32_NT_ID, c.major, c.minor);
  volumes.Drive(u'C').type = c.driveType;
  // The library's refusal shows whether its answer became the result.
  AclCalls::answer = 5;
  EXPECT_EQ(CommonFolder()->MakeCompanyRootFolder(u""), !c.granted);
  EXPECT_THAT(entries.createdDirectories, testing::ElementsAre(u"C:\\QOR"));
  EXPECT_EQ(AclCalls::folders.size(), c.granted ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompanyRootGrantTest,
                         testing::Values(GrantCase{"Nt50Fixed", 5, 0, DRIVE_FIXED_CODE, false},
                                         GrantCase{"Nt50Remote", 5, 0, DRIVE_REMOTE_CODE, true},
                                         GrantCase{"Nt50CdRom", 5, 0, DRIVE_CDROM_CODE, true},
                                         GrantCase{"XpFixed", 5, 1, DRIVE_FIXED_CODE, true},
                                         GrantCase{"Win10Fixed", 10, 0, DRIVE_FIXED_CODE, true}),
                         [](const testing::TestParamInfo<GrantCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
