/*
 * Each test sets up fake drives, system versions and libraries, builds a TssDriveType for one
 * letter, and checks its predicates and the calls the fakes recorded. The fakes have to be ready
 * before the object is built, because the constructor makes all the queries. It asks for the type
 * of the root first. A CD-ROM code may then lead to the DVD-RAM library, whose yes turns the drive
 * into a removable one, and a removable drive goes on to the floppy test. The recorded lists
 * therefore show which of these steps ran and which were skipped.
 */
#include "drives/ssDriveType.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/ssExcept.h"
#include "drives/DriveFixture.h"

namespace {

using drivetest::DriveFixture;
using drivetest::FamilyCalls;
using drivetest::kDvdLibrary;
using testing::ElementsAre;
using namespace platform;

class DriveTypeTest : public DriveFixture {};

// One type code and the answers expected for it. The CD-ROM code is not in the table, because its
// answers also depend on the DVD-RAM library; the tests further down cover it.
struct TypeCase {
  uint32_t code;
  bool cdrom, fixed, removable, remote, local, ramdisk, modisk;
};

class DriveTypeCodes : public DriveTypeTest, public testing::WithParamInterface<TypeCase> {};

TEST_P(DriveTypeCodes, PredicatesFollowTheCode) {
  const TypeCase& c = GetParam();
  // The device name holds no "floppy", so the removable row must come out as an MO disk and
  // IsFloppy can be expected false for every row.
  AddDrive(u'G', c.code).dosDevice = u"\\Device\\Harddisk1";
  const TssDriveType type(u'G');
  EXPECT_EQ(type.DriveType(), static_cast<int32_t>(c.code));
  EXPECT_EQ(type.IsCDROM(), c.cdrom);
  EXPECT_EQ(type.IsFixed(), c.fixed);
  EXPECT_EQ(type.IsRemovable(), c.removable);
  EXPECT_EQ(type.IsRemote(), c.remote);
  EXPECT_EQ(type.IsLocal(), c.local);
  EXPECT_EQ(type.IsRamdisk(), c.ramdisk);
  EXPECT_EQ(type.IsMODisk(), c.modisk);
  EXPECT_FALSE(type.IsFloppy());
  EXPECT_FALSE(type.IsDVDRAM());
}

// Local means anything but unknown and remote: the missing root and the unlisted code 7 both count
// as local. MO disk is true in the removable row alone.
INSTANTIATE_TEST_SUITE_P(
    Codes, DriveTypeCodes,
    testing::Values(TypeCase{DRIVE_UNKNOWN_CODE, false, false, false, false, false, false, false},
                    TypeCase{DRIVE_NO_ROOT_DIR_CODE, false, false, false, false, true, false,
                             false},
                    TypeCase{DRIVE_REMOVABLE_CODE, false, false, true, false, true, false, true},
                    TypeCase{DRIVE_FIXED_CODE, false, true, false, false, true, false, false},
                    TypeCase{DRIVE_REMOTE_CODE, false, false, false, true, false, false, false},
                    TypeCase{DRIVE_RAMDISK_CODE, false, false, false, false, true, true, false},
                    TypeCase{7, false, false, false, false, true, false, false}));

// No drive is added for Q, so the system's answer is code 1, no root directory. That still counts
// as local, so IsLocal must not be read as proof that a drive exists.
TEST_F(DriveTypeTest, AnUnusedLetterIsLocalAndNothingElse) {
  const TssDriveType type(u'Q');
  EXPECT_EQ(type.DriveType(), 1);
  EXPECT_TRUE(type.IsLocal());
  EXPECT_FALSE(type.IsCDROM() || type.IsFixed() || type.IsRemovable() || type.IsRemote() ||
               type.IsRamdisk() || type.IsFloppy() || type.IsMODisk() || type.IsDVDRAM());
  EXPECT_THAT(volumes.driveTypeRoots, ElementsAre(u"Q:\\"));
}

TEST_F(DriveTypeTest, ADvdRamDriveIsRemovableAndStillACdRom) {
  AddDrive(u'E', DRIVE_CDROM_CODE).dosDevice = u"\\Device\\CdRom0";
  AddDvdLibrary();
  FamilyCalls::dvdRamAnswer = 1;
  const TssDriveType type(u'E');
  // The system reported 5, and the library's yes rewrites the code to 2. IsCDROM stays true all
  // the same, so it cannot rest on the final code alone.
  EXPECT_EQ(type.DriveType(), 2);
  EXPECT_TRUE(type.IsCDROM());
  EXPECT_TRUE(type.IsDVDRAM());
  EXPECT_TRUE(type.IsRemovable());
  EXPECT_TRUE(type.IsLocal());
  EXPECT_FALSE(type.IsFixed());
  // An MO disk is a removable drive that failed the floppy test. E became removable through the
  // library, and CdRom0 does not name a floppy.
  EXPECT_TRUE(type.IsMODisk());
  // The floppy test runs for it as for every removable drive.
  EXPECT_THAT(volumes.dosDeviceNames, ElementsAre(u"E:"));
  EXPECT_THAT(FamilyCalls::dvdRamDrives, ElementsAre("E"));
}

TEST_F(DriveTypeTest, ADvdRamDriveThatIsAFloppyIsNoMoDisk) {
  AddDrive(u'E', DRIVE_CDROM_CODE).dosDevice = u"\\Device\\Floppy0";
  AddDvdLibrary();
  // A yes from the library is any value other than zero, not just 1.
  FamilyCalls::dvdRamAnswer = -1;
  const TssDriveType type(u'E');
  EXPECT_TRUE(type.IsDVDRAM());
  EXPECT_TRUE(type.IsFloppy());
  EXPECT_FALSE(type.IsMODisk());
}

// The drive is stored as E but asked for as e. Only the root path is upper-cased; the library and
// the device query get the lower-case letter unchanged.
TEST_F(DriveTypeTest, TheLetterReachesTheLibraryAndTheDeviceNameAsGiven) {
  AddDrive(u'E', DRIVE_CDROM_CODE);
  AddDvdLibrary();
  FamilyCalls::dvdRamAnswer = 1;
  const TssDriveType type(u'e');
  EXPECT_THAT(volumes.driveTypeRoots, ElementsAre(u"E:\\"));
  EXPECT_THAT(FamilyCalls::dvdRamDrives, ElementsAre("e"));
  EXPECT_THAT(volumes.dosDeviceNames, ElementsAre(u"e:"));
}

// One reason why a CD-ROM drive is not taken for a DVD-RAM. The answer is what the library would
// say if it were reached, so a 1 in a row shows that an earlier condition stopped the call.
struct DvdCase {
  const char* what;
  bool library;
  bool exportPresent;
  int32_t answer;
  uint32_t major, minor;
};

class DvdRamMissing : public DriveTypeTest, public testing::WithParamInterface<DvdCase> {};

TEST_P(DvdRamMissing, TheDriveStaysACdRom) {
  const DvdCase& c = GetParam();
  versions.Report(VER_PLATFORM_WIN32_NT_ID, c.major, c.minor);
  AddDrive(u'F', DRIVE_CDROM_CODE);
  if (c.library && c.exportPresent) AddDvdLibrary();
  // The library can be loaded here but exports a different name, so the load succeeds and the
  // look-up of the function fails.
  if (c.library && !c.exportPresent) libraries.Add(kDvdLibrary, {"IsDVDRAMX"});
  FamilyCalls::dvdRamAnswer = c.answer;
  const TssDriveType type(u'F');
  EXPECT_EQ(type.DriveType(), 5) << c.what;
  EXPECT_TRUE(type.IsCDROM());
  EXPECT_FALSE(type.IsDVDRAM());
  EXPECT_FALSE(type.IsRemovable());
  EXPECT_TRUE(volumes.dosDeviceNames.empty()) << "no floppy test for a CD-ROM drive";
}

// Each row breaks a single condition and keeps the others favourable. The last one has the
// library, the export and a yes, and fails on version 5.0 alone, since Windows XP is 5.1.
INSTANTIATE_TEST_SUITE_P(Cases, DvdRamMissing,
                         testing::Values(DvdCase{"not a DVD-RAM", true, true, 0, 6, 1},
                                         DvdCase{"no library", false, false, 1, 6, 1},
                                         DvdCase{"no export", true, false, 1, 6, 1},
                                         DvdCase{"Windows 2000", true, true, 1, 5, 0}));

TEST_F(DriveTypeTest, BeforeWindowsXpTheLibraryIsNotLoaded) {
  versions.Report(VER_PLATFORM_WIN32_NT_ID, 5, 0, 2195);
  AddDrive(u'F', DRIVE_CDROM_CODE);
  AddDvdLibrary();
  const TssDriveType type(u'F');
  // KERNEL32.DLL may be asked for by other code on the way, so it is allowed. Any other name would
  // mean that the version was not tested before the load.
  for (const String& name : libraries.Asked()) EXPECT_EQ(name, u"KERNEL32.DLL");
  EXPECT_TRUE(FamilyCalls::dvdRamDrives.empty());
}

TEST_F(DriveTypeTest, TheLibraryComesFromTheBinFolderFirstThenByName) {
  AddDrive(u'F', DRIVE_CDROM_CODE);
  // Registered under its bare name alone, so the first attempt with the full path fails and the
  // second one has to find it.
  libraries.Add(u"QOR3DVD.DLL", {{"IsDVDRAM", ProcAddress(&drivetest::FakeIsDVDRAM)}});
  FamilyCalls::dvdRamAnswer = 1;
  const TssDriveType type(u'F');
  EXPECT_TRUE(type.IsDVDRAM());
  std::vector<String> dvd;
  for (const String& name : libraries.Asked()) {
    // Requests for the system library are left out, so that the order of the two DVD attempts can
    // be compared exactly.
    if (name != u"KERNEL32.DLL") dvd.push_back(name);
  }
  EXPECT_THAT(dvd, ElementsAre(kDvdLibrary, u"QOR3DVD.DLL"));
}

TEST_F(DriveTypeTest, AnExceptionOfTheCommonFoldersLeavesTheConstructor) {
  AddDrive(u'F', DRIVE_CDROM_CODE);
  // The drive has to be a CD-ROM for this to matter: the bin folder is needed to build the
  // library's path, and other types never get that far.
  common.Folder().Break();
  EXPECT_THROW(TssDriveType{u'F'}, Exception);
}

struct DeviceCase {
  std::optional<String> target;
  bool floppy;
};

class FloppyDeviceNames : public DriveTypeTest, public testing::WithParamInterface<DeviceCase> {};

TEST_P(FloppyDeviceNames, AFloppyIsNamedSoByItsDevice) {
  AddDrive(u'A', DRIVE_REMOVABLE_CODE).dosDevice = GetParam().target;
  const TssDriveType type(u'A');
  EXPECT_EQ(type.IsFloppy(), GetParam().floppy);
  EXPECT_EQ(type.IsMODisk(), !GetParam().floppy);
  // On an NT system the device name decides, and the request used on Windows 9x must not be sent.
  EXPECT_TRUE(volumes.vwin32Requests.empty());
}

// The word is found anywhere in the device name and in either case, as "fdc\floppydisk" and
// "FLOPPY1" show. An empty or absent name is no floppy, which makes the removable drive an MO
// disk.
INSTANTIATE_TEST_SUITE_P(Targets, FloppyDeviceNames,
                         testing::Values(DeviceCase{u"\\Device\\Floppy0", true},
                                         DeviceCase{u"\\DEVICE\\FLOPPY1", true},
                                         DeviceCase{u"\\??\\fdc\\floppydisk", true},
                                         DeviceCase{u"\\Device\\Harddisk1\\DP(1)0-0+4", false},
                                         DeviceCase{u"", false}, DeviceCase{std::nullopt, false}));

// The device name would pass the floppy test, but a fixed drive must not reach it: the name is not
// even queried.
TEST_F(DriveTypeTest, OnlyRemovableDrivesAreTestedForFloppies) {
  AddDrive(u'C', DRIVE_FIXED_CODE).dosDevice = u"\\Device\\Floppy0";
  const TssDriveType type(u'C');
  EXPECT_FALSE(type.IsFloppy());
  EXPECT_TRUE(volumes.dosDeviceNames.empty());
}

// What the Windows 9x request meets: whether the device opens, whether the call returns with carry
// set, and which device type it reports.
struct Win9xCase {
  bool opens;
  bool carry;
  uint8_t deviceType;
  bool floppy;
};

class FloppyDeviceParameters : public DriveTypeTest,
                               public testing::WithParamInterface<Win9xCase> {};

TEST_P(FloppyDeviceParameters, ThreeAndAHalfInchDrivesAreFloppies) {
  const Win9xCase& c = GetParam();
  versions.Report(VER_PLATFORM_WIN32_WINDOWS_ID, 4, 10, 2222);
  // The name says floppy on purpose. Rows that expect no floppy would fail if this system used the
  // device name.
  AddDrive(u'B', DRIVE_REMOVABLE_CODE).dosDevice = u"\\Device\\Floppy1";
  volumes.vwin32 = {c.opens, c.carry, c.deviceType};
  const TssDriveType type(u'b');
  EXPECT_EQ(type.IsFloppy(), c.floppy);
  EXPECT_EQ(type.IsMODisk(), !c.floppy);
  EXPECT_TRUE(volumes.dosDeviceNames.empty());
  ASSERT_EQ(volumes.vwin32Requests.size(), 1u);
  const TDIOCRegisters& sent = volumes.vwin32Requests[0];
  EXPECT_EQ(volumes.vwin32ControlCodes[0], 1u);
  // Drives are numbered from A as 1, so B is 2, and the lower-case b given to the constructor
  // yields the same number.
  EXPECT_EQ(sent.EBX, 2u);  // B
  EXPECT_EQ(sent.ECX, 0x0860u);
  EXPECT_EQ(sent.EAX, 0x440Du);
  // Carry goes in already set, so a call that leaves the registers untouched reads as a failure
  // and not as a valid answer.
  EXPECT_EQ(sent.Flags, 1u);
}

// Types 2, 7 and 9 are floppies; 0, 1 and 5 are not. The last two rows report type 2, but the call
// failed or the device did not open, so the type must be ignored.
INSTANTIATE_TEST_SUITE_P(
    DeviceTypes, FloppyDeviceParameters,
    testing::Values(Win9xCase{true, false, 2, true}, Win9xCase{true, false, 7, true},
                    Win9xCase{true, false, 9, true}, Win9xCase{true, false, 0, false},
                    Win9xCase{true, false, 1, false}, Win9xCase{true, false, 5, false},
                    Win9xCase{true, true, 2, false}, Win9xCase{false, false, 2, false}));

// The code goes from 2 to 3, and IsFixed and IsRemovable follow it. The CD-ROM and DVD-RAM answers
// were settled during construction and stay, so after a write the predicates can disagree with
// each other.
TEST_F(DriveTypeTest, WritingTheCodeChangesNothingElse) {
  AddDrive(u'E', DRIVE_CDROM_CODE);
  AddDvdLibrary();
  FamilyCalls::dvdRamAnswer = 1;
  TssDriveType type(u'E');
  type.SetDriveType(DRIVE_FIXED_CODE);
  EXPECT_EQ(type.DriveType(), 3);
  EXPECT_TRUE(type.IsFixed());
  EXPECT_TRUE(type.IsCDROM());
  EXPECT_TRUE(type.IsDVDRAM());
  EXPECT_FALSE(type.IsRemovable());
}

}  // namespace
