/*
 * Checks TssDrive and MakeUniqueName against fake volumes, files, clocks and libraries. Setting a
 * letter classifies the drive, while existence, readiness, space, label and contents are queried
 * at each call. Most of these pass through the readiness check first, which asks the volume and,
 * if the write check is on, creates and removes a probe folder or file. Tests change the fakes
 * between calls to show that nothing is cached, and count the recorded calls to show which steps
 * were skipped.
 */
#include "drives/ssDrive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/ssExcept.h"
#include "drives/DriveFixture.h"
#include "vcl/Controls.h"

namespace {

using drivetest::DriveFixture;
using drivetest::FamilyCalls;
using testing::ElementsAre;
using namespace platform;

class DriveTest : public DriveFixture {};

TEST_F(DriveTest, ANewDriveIsCWithoutTheWriteCheck) {
  AddDrive(u'C', DRIVE_FIXED_CODE);
  const TssDrive drive(nullptr);
  EXPECT_EQ(drive.DriveString(), u"C:");
  EXPECT_EQ(drive.DriveLetter(), u'C');
  EXPECT_FALSE(drive.WriteCheck());
  EXPECT_TRUE(drive.IsFixed());
  EXPECT_THAT(volumes.driveTypeRoots, ElementsAre(u"C:\\"));
}

TEST_F(DriveTest, AssigningALetterUpperCasesItAndClassifiesAgain) {
  AddDrive(u'D', DRIVE_REMOTE_CODE);
  TssDrive drive(nullptr);
  drive.SetDriveLetter(u'd');
  EXPECT_EQ(drive.DriveLetter(), u'D');
  EXPECT_EQ(drive.DriveString(), u"D:");
  EXPECT_EQ(drive.DriveType(), 4);
  EXPECT_TRUE(drive.IsRemote());
  // Assigning the letter already in place is not short-circuited: D is queried a second time,
  // which is how a change of the drive's type gets noticed.
  drive.SetDriveLetter(u'D');
  EXPECT_THAT(volumes.driveTypeRoots, ElementsAre(u"C:\\", u"D:\\", u"D:\\"));
}

// Q has a type, a label and a network name, but its bit is missing from the drive mask. The mask
// decides, so the other data must not make the drive look present.
TEST_F(DriveTest, ALetterMissingFromTheMaskAnswersNo) {
  FakeVolumes::FakeDrive& q = AddDrive(u'Q', DRIVE_FIXED_CODE);
  q.inMask = false;
  q.info.VolumeName = u"HIDDEN";
  q.netResult = 0;
  q.remoteName = u"\\\\server\\share";
  TssDrive drive(nullptr);
  drive.SetDriveLetter(u'Q');
  EXPECT_FALSE(drive.IsExist());
  // Cleared first, so that the 15 below can only come from the IsReady call.
  errors.SetLastError(0);
  EXPECT_FALSE(drive.IsReady());
  EXPECT_EQ(errors.LastError(), 15u);
  // The drive's own error stays 0 while the system's last error is set. A caller that looks at
  // Error() alone cannot tell a missing drive from a good one.
  EXPECT_EQ(drive.Error(), 0);
  EXPECT_FALSE(drive.IsMediaOK());
  EXPECT_FALSE(drive.SetVolLabel(u"X"));
  EXPECT_TRUE(volumes.labelsSet.empty());
  EXPECT_EQ(drive.FreeSpace(), 0);
  EXPECT_EQ(drive.TotalSpace(), 0);
  // Space is not queried for a missing drive: the zeros come from the failed readiness check.
  EXPECT_EQ(volumes.spaceExQueries + volumes.spaceQueries, 0);

  drive.SetDriveLetter(u'R');  // no drive at all
  EXPECT_EQ(drive.VolumeLabel(), u"");
  EXPECT_EQ(drive.UNC(), u"");
  EXPECT_EQ(drive.MaxNameLength(), 0);
  EXPECT_TRUE(drive.IsEmpty());
}

// '@' stands just before A and '[' just after Z, which gives the bit positions -1 and 26. Both
// have to be refused before they are used on the mask.
TEST_F(DriveTest, ACharacterOutsideAToZNamesNoDrive) {
  TssDrive drive(nullptr);
  volumes.Drive(u'A');  // bit 0: must not be taken for '@'
  drive.SetDriveLetter(u'@');
  EXPECT_FALSE(drive.IsExist());
  drive.SetDriveLetter(u'[');
  EXPECT_FALSE(drive.IsExist());
}

struct VolumeErrorCase {
  uint32_t code;
  bool ready;
};

class VolumeErrors : public DriveTest, public testing::WithParamInterface<VolumeErrorCase> {};

TEST_P(VolumeErrors, NoMediumIsNotReadyAnOtherFailureIsReadyButNotUsable) {
  FakeVolumes::FakeDrive& e = AddDrive(u'E', DRIVE_REMOVABLE_CODE);
  e.volumeError = GetParam().code;
  // Space is available in the fake, so a result of 0 must come from the volume error and not from
  // the drive's figures.
  e.freeBytesAvailable = e.totalBytes = 1 << 20;
  TssDrive drive(nullptr);
  drive.SetDriveLetter(u'E');
  drive.SetWriteCheck(true);
  EXPECT_EQ(drive.IsReady(), GetParam().ready);
  EXPECT_EQ(drive.Error(), static_cast<int32_t>(GetParam().code));
  EXPECT_FALSE(drive.IsMediaOK());
  EXPECT_EQ(drive.FreeSpace(), 0);
  EXPECT_EQ(drive.TotalSpace(), 0);
  EXPECT_EQ(volumes.spaceExQueries, 0);
  // The write check runs only for a drive that answers.
  EXPECT_EQ(errors.errorModes.empty(), !GetParam().ready);
}

// Codes 21 and 1112 mean no medium, so the drive is not ready. With 1005 and 5 the drive answers
// and counts as ready, yet IsMediaOK is false and the space is 0. IsReady alone is therefore no
// promise that the volume can be used.
INSTANTIATE_TEST_SUITE_P(Codes, VolumeErrors,
                         testing::Values(VolumeErrorCase{21, false}, VolumeErrorCase{1112, false},
                                         VolumeErrorCase{1005, true}, VolumeErrorCase{5, true}));

// The second check must clear the 1005 of the first, or a medium that has since become readable
// would be refused for good.
TEST_F(DriveTest, AReadyCheckStartsWithNoError) {
  FakeVolumes::FakeDrive& e = AddDrive(u'E', DRIVE_REMOVABLE_CODE);
  e.volumeError = 1005;
  TssDrive drive(nullptr);
  drive.SetDriveLetter(u'E');
  EXPECT_FALSE(drive.IsMediaOK());
  e.volumeError = 0;
  EXPECT_TRUE(drive.IsMediaOK());
  EXPECT_EQ(drive.Error(), 0);
}

// One write check: the system, the file system, the drive's kind, what the probes meet, and
// what the check answers.
struct WriteCase {
  const char* what;
  bool windowsXP;
  const char16_t* fileSystem;
  uint32_t type;
  // Zero lets the probe succeed; any other value is the system error that its creation meets. The
  // same holds for fileError.
  uint32_t directoryError;
  // The folder is created without an error but is not there when the check looks for it.
  bool directoryVanishes;
  uint32_t fileError;
  bool ready;
  int32_t error;
  bool triesDirectory;
  bool triesFile;
};

class WriteChecks : public DriveTest, public testing::WithParamInterface<WriteCase> {};

TEST_P(WriteChecks, KeepTheStepsAndCodes) {
  const WriteCase& c = GetParam();
  // Rows for Windows XP keep the fixture's default version; only the Windows 2000 rows report one.
  if (!c.windowsXP) versions.Report(VER_PLATFORM_WIN32_NT_ID, 5, 0, 2195);
  FakeVolumes::FakeDrive& d = AddDrive(u'D', c.type);
  d.info.FileSystemName = c.fileSystem;
  d.createDirectoryError = c.directoryError;
  d.directoryVanishes = c.directoryVanishes;
  d.createFileError = c.fileError;
  // A value the check would not choose itself, so finding it again as the second recorded mode
  // proves that the old mode was put back.
  errors.currentErrorMode = 0x8000;
  TssDrive drive(nullptr);
  drive.SetDriveLetter(u'D');
  drive.SetWriteCheck(true);

  EXPECT_EQ(drive.IsReady(), c.ready) << c.what;
  EXPECT_EQ(drive.Error(), c.error) << c.what;
  // Exactly one change and one restore, even when both the folder and the file are tried, so both
  // probes run under the same mode.
  EXPECT_THAT(errors.errorModes, ElementsAre(SEM_FAILCRITICALERRORS_MODE, 0x8000u)) << c.what;
  const bool directoryMade = c.triesDirectory && c.directoryError == 0;
  const bool fileMade = c.triesFile && c.fileError == 0;
  EXPECT_EQ(entries.createdDirectories.size(), directoryMade ? 1u : 0u) << c.what;
  // A folder that vanished is not removed, as there is nothing left to remove.
  EXPECT_EQ(entries.removedDirectories.size(), directoryMade && !c.directoryVanishes ? 1u : 0u)
      << c.what;
  EXPECT_EQ(entries.createdFiles.size(), fileMade ? 1u : 0u) << c.what;
  // Comparing the lists checks the names as well as the number: what is deleted is exactly what
  // was created.
  EXPECT_EQ(entries.deletedFiles, entries.createdFiles) << c.what;
  // Every probe that was made waited 100 ms before it was looked at or removed.
  EXPECT_EQ(clocks.sleeps,
            std::vector<uint32_t>((directoryMade ? 1u : 0u) + (fileMade ? 1u : 0u), 100u))
      << c.what;
  for (const String& name : entries.createdDirectories) {
    EXPECT_EQ(name.substr(0, 3), u"D:\\");
    // Three characters of root and eight of name make 11.
    EXPECT_EQ(name.size(), 11u);
  }
}

// From Windows XP on, NTFS is probed with a folder, and with a file if the folder is refused;
// other cases go straight to the file. Code 19 gives not ready with error 29. Code 5 does so too,
// except on a local NTFS drive, where lacking rights in the root does not mean a read-only disk. A
// full disk, 112, counts as ready. The vanished folder gives not ready with error 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteChecks,
    testing::Values(WriteCase{"NTFS folder probe", true, u"NTFS", DRIVE_FIXED_CODE, 0, false, 0,
                              true, 0, true, false},
                    WriteCase{"NTFS folder made but gone", true, u"NTFS", DRIVE_FIXED_CODE, 0, true,
                              0, false, 0, true, false},
                    WriteCase{"NTFS folders refused, files allowed", true, u"NTFS",
                              DRIVE_FIXED_CODE, 5, false, 0, true, 0, true, true},
                    WriteCase{"NTFS local access denied", true, u"NTFS", DRIVE_FIXED_CODE, 5, false,
                              5, true, 0, true, true},
                    WriteCase{"NTFS remote access denied", true, u"NTFS", DRIVE_REMOTE_CODE, 5,
                              false, 5, false, 29, true, true},
                    WriteCase{"NTFS write-protected", true, u"NTFS", DRIVE_REMOVABLE_CODE, 19,
                              false, 19, false, 29, true, true},
                    WriteCase{"NTFS disk full", true, u"NTFS", DRIVE_FIXED_CODE, 112, false, 112,
                              true, 0, true, true},
                    WriteCase{"FAT32 file probe", true, u"FAT32", DRIVE_REMOVABLE_CODE, 0, false, 0,
                              true, 0, false, true},
                    WriteCase{"FAT32 access denied", true, u"FAT32", DRIVE_FIXED_CODE, 0, false, 5,
                              false, 29, false, true},
                    WriteCase{"FAT write-protected", true, u"FAT", DRIVE_REMOVABLE_CODE, 0, false,
                              19, false, 29, false, true},
                    WriteCase{"Windows 2000 NTFS", false, u"NTFS", DRIVE_FIXED_CODE, 0, false, 0,
                              true, 0, false, true},
                    WriteCase{"Windows 2000 NTFS write-protected", false, u"NTFS", DRIVE_FIXED_CODE,
                              0, false, 19, false, 29, false, true}));

// The error mode belongs to the whole process, so it has to be put back while the exception
// unwinds too. The 3 is merely a value that can be recognised afterwards.
TEST_F(DriveTest, TheErrorModeIsRestoredWhenTheCheckRaises) {
  AddDrive(u'D', DRIVE_FIXED_CODE).throwOnCreateDirectory = true;
  errors.currentErrorMode = 3;
  TssDrive drive(nullptr);
  drive.SetDriveLetter(u'D');
  drive.SetWriteCheck(true);
  EXPECT_THROW(drive.IsReady(), Exception);
  EXPECT_EQ(errors.currentErrorMode, 3u);
}

TEST_F(DriveTest, WithoutTheWriteCheckNothingIsWritten) {
  AddDrive(u'C', DRIVE_FIXED_CODE);
  TssDrive drive(nullptr);
  EXPECT_TRUE(drive.IsReady());
  EXPECT_TRUE(errors.errorModes.empty());
  EXPECT_TRUE(entries.createdDirectories.empty());
  EXPECT_TRUE(entries.createdFiles.empty());
}

// A file system on which every name is taken.
class FullFileSystem : public FakeFileSystem {
 public:
  // Claims that every file exists and counts the questions, so a search for a free name cannot
  // succeed.
  bool FileExists(StringView) override {
    ++asked;
    return true;
  }
  int asked = 0;
};

// When the name search gives up it returns a name already in use, and creating the probe then
// fails. What stands under that name belongs to someone else, so removing it would destroy data.
TEST_F(DriveTest, ProbesThatWereNotCreatedAreNeverRemoved) {
  FullFileSystem full;
  // Declared after the file system it installs, so it is destroyed first and the old service is
  // back before that object goes away.
  ScopedService<IFileSystem> useFull(full);
  for (const char16_t* fileSystem : {u"NTFS", u"FAT32"}) {
    FakeVolumes::FakeDrive& d = AddDrive(u'D', DRIVE_FIXED_CODE);
    d.info.FileSystemName = fileSystem;
    d.createDirectoryError = 183;  // ERROR_ALREADY_EXISTS
    d.createFileError = 80;        // ERROR_FILE_EXISTS
    TssDrive drive(nullptr);
    drive.SetDriveLetter(u'D');
    drive.SetWriteCheck(true);
    // The folder probe answers where the folder could not be made; the file probe alone cannot.
    EXPECT_EQ(drive.IsReady(), fileSystem == String(u"NTFS"));
    EXPECT_TRUE(entries.removedDirectories.empty());
    EXPECT_TRUE(entries.deletedFiles.empty());
  }
}

TEST_F(DriveTest, AUniqueNameIsEightUpperCaseHexDigitsAfterThePrefix) {
  const String name = MakeUniqueName(u"C:\\");
  ASSERT_EQ(name.size(), 11u);
  EXPECT_EQ(name.substr(0, 3), u"C:\\");
  for (const char16_t c : name.substr(3)) {
    EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << StringToUtf8(name);
  }
}

// The fake clocks stand still between calls, so equal seeds give equal names and each difference
// below can be traced to the one value that was changed.
TEST_F(DriveTest, AUniqueNameIsSeededFromTheClockAndTheThread) {
  const String first = MakeUniqueName(u"C:\\");
  EXPECT_EQ(MakeUniqueName(u"C:\\"), first) << "same clock and thread, same name";
  clocks.threadId = 43;
  const String otherThread = MakeUniqueName(u"C:\\");
  EXPECT_NE(otherThread, first);
  // Set back to the earlier thread, so that the counter is the only difference from the first
  // name.
  clocks.threadId = 42;
  clocks.performanceCounter = 0x1234'5679;
  EXPECT_NE(MakeUniqueName(u"C:\\"), first);
  // Without a performance counter the tick count seeds it.
  clocks.performanceCounter.reset();
  const String byTicks = MakeUniqueName(u"C:\\");
  clocks.tickCount += 1;
  EXPECT_NE(MakeUniqueName(u"C:\\"), byTicks);
}

// The seed does not change, so each call goes through the same candidates in the same order. With
// the first taken by a file and the second by a folder, the third call has to pass over both.
TEST_F(DriveTest, AUniqueNameSkipsTakenFilesAndFolders) {
  const String first = MakeUniqueName(u"C:\\");
  files.AddFile(first);
  const String second = MakeUniqueName(u"C:\\");
  EXPECT_NE(second, first);
  files.Remove(first);
  files.AddDirectory(second);
  files.AddFile(first);
  const String third = MakeUniqueName(u"C:\\");
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
}

TEST_F(DriveTest, AUniqueNameGivesUpAfterAHundredTries) {
  FullFileSystem full;
  ScopedService<IFileSystem> useFull(full);
  // After 100 questions the last candidate is returned although it is taken. Callers must expect a
  // collision and let the creation itself fail.
  const String name = MakeUniqueName(u"C:\\");
  EXPECT_EQ(full.asked, 100);
  EXPECT_EQ(name.size(), 11u);
}

struct SpaceCase {
  const char* what;
  uint32_t platformId, major, minor, build;
  bool extended;
};

class Spaces : public DriveTest, public testing::WithParamInterface<SpaceCase> {};

TEST_P(Spaces, TheSystemChoosesTheQuery) {
  const SpaceCase& c = GetParam();
  versions.Report(c.platformId, c.major, c.minor, c.build);
  FakeVolumes::FakeDrive& d = AddDrive(u'C', DRIVE_FIXED_CODE);
  // The available and the total free bytes differ on purpose: FreeSpace must return the
  // 5,000,000,000 available to the caller, not the 9,000,000,000 free on the volume.
  d.freeBytesAvailable = 5'000'000'000;
  d.totalFreeBytes = 9'000'000'000;
  d.totalBytes = 20'000'000'000;
  d.sectorsPerCluster = 64;
  d.bytesPerSector = 512;
  d.freeClusters = 200'000;
  // Above the signed 32-bit range, so the count must be widened without a sign before it is
  // multiplied.
  d.totalClusters = 4'000'000'000u;
  TssDrive drive(nullptr);
  if (c.extended) {
    EXPECT_EQ(drive.FreeSpace(), 5'000'000'000) << c.what;
    EXPECT_EQ(drive.TotalSpace(), 20'000'000'000) << c.what;
    EXPECT_EQ(volumes.spaceQueries, 0) << c.what;
  } else {
    // 200,000 clusters of 64 sectors with 512 bytes are 6,553,600,000 bytes, more than 32 bits
    // hold, so the product has to be formed in 64 bits.
    EXPECT_EQ(drive.FreeSpace(), 200'000LL * 64 * 512) << c.what;
    EXPECT_EQ(drive.TotalSpace(), 4'000'000'000LL * 64 * 512) << c.what;
    EXPECT_EQ(volumes.spaceExQueries, 0) << c.what;
  }
  // The volume still answers here and only the space query fails; that also gives 0, so a caller
  // cannot tell it from a full disk.
  d.spaceError = 21;
  EXPECT_EQ(drive.FreeSpace(), 0) << c.what;
  EXPECT_EQ(drive.TotalSpace(), 0) << c.what;
}

// The last two rows are both Windows 95 and differ in the build alone: 1111 uses the extended
// query, 950 the cluster form. A test of major and minor version would not separate them.
INSTANTIATE_TEST_SUITE_P(
    Systems, Spaces,
    testing::Values(SpaceCase{"Windows 7", VER_PLATFORM_WIN32_NT_ID, 6, 1, 7601, true},
                    SpaceCase{"Windows NT 4", VER_PLATFORM_WIN32_NT_ID, 4, 0, 1381, true},
                    SpaceCase{"Windows 98", VER_PLATFORM_WIN32_WINDOWS_ID, 4, 10, 1998, true},
                    SpaceCase{"Windows 95 OSR2", VER_PLATFORM_WIN32_WINDOWS_ID, 4, 0, 1111, true},
                    SpaceCase{"Windows 95", VER_PLATFORM_WIN32_WINDOWS_ID, 4, 0, 950, false}));

// The start-up look-up of GetDiskFreeSpaceExW, replaced for one test.
class ScopedSpaceEntry {
 public:
  // Saves the global entry before replacing it. The destructor puts it back, also when a test ends
  // early, so later tests find the entry from start-up.
  explicit ScopedSpaceEntry(LibProc entry) : saved_(GetDiskFreeSpaceExEntry) {
    GetDiskFreeSpaceExEntry = entry;
  }
  ~ScopedSpaceEntry() { GetDiskFreeSpaceExEntry = saved_; }
  // A copy would restore the entry a second time, possibly after another test object had replaced
  // it.
  ScopedSpaceEntry(const ScopedSpaceEntry&) = delete;
  ScopedSpaceEntry& operator=(const ScopedSpaceEntry&) = delete;

 private:
  LibProc saved_;
};

TEST_F(DriveTest, TheStartUpLookUpFindsTheExtendedSpaceQuery) {
  EXPECT_NE(GetDiskFreeSpaceExEntry, nullptr);
}

// The version would allow the extended query, but its entry is null, so the version test alone
// must not lead to a call. With 8 sectors of 512 bytes a cluster has 4096 bytes: 10 free give
// 40960, 20 in total give 81920.
TEST_F(DriveTest, WithoutTheExtendedEntryTheClusterFormAnswers) {
  const ScopedSpaceEntry missing(nullptr);
  FakeVolumes::FakeDrive& d = AddDrive(u'C', DRIVE_FIXED_CODE);
  // Would be the answer if the extended query ran after all.
  d.freeBytesAvailable = 1;
  d.sectorsPerCluster = 8;
  d.bytesPerSector = 512;
  d.freeClusters = 10;
  d.totalClusters = 20;
  TssDrive drive(nullptr);
  EXPECT_EQ(drive.FreeSpace(), 40960);
  EXPECT_EQ(drive.TotalSpace(), 81920);
  EXPECT_EQ(volumes.spaceExQueries, 0);
}

// With the write check on, reading free and total space makes two probe folders and waits twice.
// Code that polls these values pays for it each time.
TEST_F(DriveTest, EachSpaceReadRunsTheWholeReadinessCheck) {
  AddDrive(u'C', DRIVE_FIXED_CODE).totalBytes = 100;
  TssDrive drive(nullptr);
  drive.SetWriteCheck(true);
  drive.FreeSpace();
  drive.TotalSpace();
  EXPECT_EQ(entries.createdDirectories.size(), 2u);
  EXPECT_EQ(clocks.sleeps.size(), 2u);
  EXPECT_EQ(volumes.spaceExQueries, 2);
}

TEST_F(DriveTest, LabelAndComponentLengthComeFromTheVolume) {
  FakeVolumes::FakeDrive& c = AddDrive(u'C', DRIVE_FIXED_CODE);
  // The explicit length of 10 keeps the null and the three characters behind it. The label must
  // end at the first null, as a reused buffer may hold older text after it.
  c.info.VolumeName = String(u"SYSTEM\0old", 10);
  c.info.MaxComponentLength = 221;
  TssDrive drive(nullptr);
  EXPECT_EQ(drive.VolumeLabel(), u"SYSTEM");
  EXPECT_EQ(drive.MaxNameLength(), 221);
  // Changed on the living object: label and name length are read anew at each call, and a failed
  // query gives an empty string and 0.
  c.volumeError = 21;
  EXPECT_EQ(drive.VolumeLabel(), u"");
  EXPECT_EQ(drive.MaxNameLength(), 0);
}

struct UncCase {
  uint32_t result;
  String remote;
  String expected;
};

class UncNames : public DriveTest, public testing::WithParamInterface<UncCase> {};

TEST_P(UncNames, OnlyAMappedDriveHasOne) {
  FakeVolumes::FakeDrive& z = AddDrive(u'Z', DRIVE_REMOTE_CODE);
  z.netResult = GetParam().result;
  z.remoteName = GetParam().remote;
  TssDrive drive(nullptr);
  drive.SetDriveLetter(u'Z');
  EXPECT_EQ(drive.UNC(), GetParam().expected);
}

// A result other than 0 gives an empty name even where the fake holds one, as in the 2250 row. The
// last two rows mark the length limit: 2 + 257 = 259 characters still fit, 2 + 258 = 260 do not
// and give an empty string, not a shortened one. Text after a null is cut off.
INSTANTIATE_TEST_SUITE_P(
    Results, UncNames,
    testing::Values(UncCase{0, u"\\\\server\\share", u"\\\\server\\share"},
                    UncCase{2250, u"\\\\server\\share", u""}, UncCase{1200, u"", u""},
                    UncCase{0, String(u"\\\\s\\x\0y", 7), u"\\\\s\\x"},
                    UncCase{0, u"\\\\" + String(258, u'n'), u""},
                    UncCase{0, u"\\\\" + String(257, u'n'), u"\\\\" + String(257, u'n')}));

struct EmptyCase {
  const char* what;
  std::vector<TFindEntry> entries;
  bool empty;
};

class Emptiness : public DriveTest, public testing::WithParamInterface<EmptyCase> {};

TEST_P(Emptiness, OnlyDotEntriesLeaveARootEmpty) {
  AddDrive(u'F', DRIVE_REMOVABLE_CODE).rootEntries = GetParam().entries;
  TssDrive drive(nullptr);
  drive.SetDriveLetter(u'f');
  EXPECT_EQ(drive.IsEmpty(), GetParam().empty) << GetParam().what;
}

constexpr uint32_t kDir = FILE_ATTRIBUTE_DIRECTORY_BIT;
// An entry is passed over only if it is named "." or ".." and is also a folder, so the file named
// "." makes the root count as in use. Hidden and system entries count too: a root with nothing but
// such a folder is not empty.
INSTANTIATE_TEST_SUITE_P(
    Roots, Emptiness,
    testing::Values(EmptyCase{"no entries", {}, true},
                    EmptyCase{"dots", {{u".", kDir}, {u"..", kDir}}, true},
                    EmptyCase{
                        "hidden system folder",
                        {{u".", kDir}, {u"..", kDir}, {u"System Volume Information", kDir | 6}},
                        false},
                    EmptyCase{"hidden file", {{u"pagefile.sys", 0x6}}, false},
                    EmptyCase{"file named like a dot", {{u".", 0x20}}, false},
                    EmptyCase{"folder", {{u"..", kDir}, {u"Data", kDir}}, false}));

// The whole root is listed, every name and kind (a narrower pattern would miss what the table
// above finds), and the listing is closed whatever it found.
TEST_F(DriveTest, TheRootIsListedWholeAndTheListingClosed) {
  AddDrive(u'F', DRIVE_REMOVABLE_CODE).rootEntries = {{u"..", kDir}, {u"Data", kDir}};
  TssDrive drive(nullptr);
  drive.SetDriveLetter(u'f');
  // The listing ends early at Data, the path on which a forgotten close would show up in the count
  // of open listings.
  EXPECT_FALSE(drive.IsEmpty());
  EXPECT_THAT(listing.patterns, ElementsAre(u"F:\\*.*"));
  EXPECT_EQ(listing.openListings, 0);
}

TEST_F(DriveTest, TheLabelIsSetOnTheRoot) {
  AddDrive(u'E', DRIVE_REMOVABLE_CODE);
  TssDrive drive(nullptr);
  drive.SetDriveLetter(u'e');
  EXPECT_TRUE(drive.SetVolLabel(u"BACKUP"));
  EXPECT_THAT(volumes.labelsSet, ElementsAre(u"BACKUP"));
  EXPECT_EQ(drive.VolumeLabel(), u"BACKUP");
  // The drive is still present and ready, so the false now comes from the failed system call and
  // not from the readiness check.
  volumes.Drive(u'E').labelSettable = false;
  EXPECT_FALSE(drive.SetVolLabel(u"OTHER"));
}

// A windowed owner with a window handle of the test's choosing.
class FakeWindow final : public TWinControl {
 public:
  using TWinControl::TWinControl;
  // A fixed value, so no real window has to be created and the tests can recognise the handle when
  // it reaches the library.
  std::uintptr_t Handle() override { return 0xC0DE; }
};

TEST_F(DriveTest, OnlyARemovableDriveIsHandedToTheFormatLibrary) {
  AddFormatLibrary();
  AddDrive(u'C', DRIVE_FIXED_CODE);
  AddDrive(u'F', DRIVE_CDROM_CODE);
  AddDvdLibrary();
  FamilyCalls::dvdRamAnswer = 1;
  TssDrive drive(nullptr);
  drive.FormatRemovableDisk();
  EXPECT_TRUE(FamilyCalls::formatDisks.empty());
  // The type is tested before the library is loaded, so for the fixed drive C the library is not
  // even asked for.
  for (const String& name : libraries.Asked()) EXPECT_NE(name, drivetest::kFormatLibrary);

  drive.SetDriveLetter(u'F');  // DVD-RAM: removable
  drive.FormatRemovableDisk();
  ASSERT_EQ(FamilyCalls::formatDisks.size(), 1u);
  // The drive has no owner, hence no window to pass on. The library counts drives from A as 0, so
  // F is 5, unlike the floppy request on Windows 9x, where A is 1.
  EXPECT_EQ(FamilyCalls::formatDisks[0].first, nullptr);
  EXPECT_EQ(FamilyCalls::formatDisks[0].second, 5);
}

TEST_F(DriveTest, TheFormatLibraryGetsTheWindowOfAWindowedOwner) {
  AddFormatLibrary();
  AddDrive(u'A', DRIVE_REMOVABLE_CODE).dosDevice = u"\\Device\\Floppy0";
  FakeWindow window(nullptr);
  // Not deleted here: the window owns the drive and frees it when it goes out of scope.
  TssDrive* drive = new TssDrive(&window);
  drive->SetDriveLetter(u'a');
  drive->FormatRemovableDisk();
  drive->FormatRemovableDiskDialog();
  ASSERT_EQ(FamilyCalls::formatDisks.size(), 1u);
  EXPECT_EQ(FamilyCalls::formatDisks[0].first, reinterpret_cast<void*>(0xC0DE));
  EXPECT_EQ(FamilyCalls::formatDisks[0].second, 0);
  EXPECT_THAT(FamilyCalls::formatDialogs, ElementsAre(reinterpret_cast<void*>(0xC0DE)));
  // The one component left is the drive itself.
  EXPECT_EQ(window.ComponentCount(), 1) << "the library component is gone after the call";
}

// Unlike FormatRemovableDisk, the dialog call does not test the drive's type, so a fixed drive
// opens it as well.
TEST_F(DriveTest, TheFormatDialogOpensForADriveOfAnyType) {
  AddFormatLibrary();
  AddDrive(u'C', DRIVE_FIXED_CODE);
  TssDrive drive(nullptr);
  drive.FormatRemovableDiskDialog();
  EXPECT_THAT(FamilyCalls::formatDialogs, ElementsAre(nullptr));
  EXPECT_EQ(drive.ComponentCount(), 0);
}

// Two different failures: first the library cannot be found, then it loads but lacks the expected
// exports. Both calls return without a sign, so the caller cannot learn that no formatting took
// place.
TEST_F(DriveTest, AMissingFormatLibraryOrExportPassesUnreported) {
  AddDrive(u'A', DRIVE_REMOVABLE_CODE);
  TssDrive drive(nullptr);
  drive.SetDriveLetter(u'A');
  EXPECT_NO_THROW(drive.FormatRemovableDisk());
  EXPECT_NO_THROW(drive.FormatRemovableDiskDialog());
  libraries.Add(drivetest::kFormatLibrary, {"ssFmtOther"});
  EXPECT_NO_THROW(drive.FormatRemovableDisk());
  EXPECT_NO_THROW(drive.FormatRemovableDiskDialog());
  EXPECT_TRUE(FamilyCalls::formatDisks.empty());
  EXPECT_TRUE(FamilyCalls::formatDialogs.empty());
}

// A library that is missing is passed over, but a failure to find the folder it lives in is not.
// The helper component must still be freed on the way out, which the count of 0 shows.
TEST_F(DriveTest, AnExceptionOfTheCommonFoldersPassesOutOfTheFormatCall) {
  AddDrive(u'A', DRIVE_REMOVABLE_CODE);
  TssDrive drive(nullptr);
  drive.SetDriveLetter(u'A');
  common.Folder().Break();
  EXPECT_THROW(drive.FormatRemovableDisk(), Exception);
  EXPECT_EQ(drive.ComponentCount(), 0);
}

TEST_F(DriveTest, AClassificationThatRaisesLeavesTheDriveSafe) {
  AddDrive(u'C', DRIVE_FIXED_CODE);
  AddDrive(u'F', DRIVE_CDROM_CODE);
  auto drive = std::make_unique<TssDrive>(nullptr);
  // Broken after the drive has been built, so that the failure falls into the change of letter and
  // not into construction.
  common.Folder().Break();
  EXPECT_THROW(drive->SetDriveLetter(u'F'), Exception);
  // The letter is stored before the classification starts, so after the exception the drive names
  // F. Its type is 0 and not the 3 of C, so no answer about the old drive is given for the new
  // one.
  EXPECT_EQ(drive->DriveString(), u"F:");
  EXPECT_EQ(drive->DriveType(), 0);
  EXPECT_FALSE(drive->IsFixed());
  EXPECT_FALSE(drive->IsCDROM());
  EXPECT_FALSE(drive->IsLocal());
  EXPECT_TRUE(drive->IsExist());
  EXPECT_TRUE(drive->IsNTFS()) << "the file-system classifier names the new letter";
  // Destroyed explicitly, so that a failure in freeing the half-changed drive would fall within
  // this test.
  drive.reset();
}

}  // namespace
