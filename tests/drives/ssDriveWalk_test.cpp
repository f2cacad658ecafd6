/*
 * Runs TssDriveWalk over a fixed set of fake drives and checks which of them reach the handler, in
 * what order, and what is left after a stop, an exception or a second run. Execute creates a drive
 * object, moves it from A to Z, classifies each letter, and calls the handler for those that exist
 * and match the chosen kind. The fixture's handler collects the drive strings in a list that most
 * checks compare; some tests install a handler of their own before they call Execute.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/ssExcept.h"
#include "drives/DriveFixture.h"
#include "drives/ssDrive.h"

namespace {

using drivetest::DriveFixture;
using drivetest::FamilyCalls;
using testing::ElementsAre;
using testing::ElementsAreArray;
using namespace platform;

// A:\ floppy, B:\ MO disk, C:\ fixed, D:\ CD-ROM, E:\ DVD-RAM, F:\ network, G:\ RAM disk,
// H:\ of unknown type, I:\ fixed, and J:\ fixed but missing from the mask.
class DriveWalkTest : public DriveFixture {
 protected:
  // The walk member already exists when this body adds the drives. That order works because the
  // walk looks at the drives in Execute, not when it is built.
  DriveWalkTest() {
    AddDrive(u'A', DRIVE_REMOVABLE_CODE).dosDevice = u"\\Device\\Floppy0";
    AddDrive(u'B', DRIVE_REMOVABLE_CODE).dosDevice = u"\\Device\\Harddisk1";
    AddDrive(u'C', DRIVE_FIXED_CODE);
    AddDrive(u'D', DRIVE_CDROM_CODE);
    // E needs a device name because the library's yes makes it removable, and removable drives go
    // through the floppy test.
    AddDrive(u'E', DRIVE_CDROM_CODE).dosDevice = u"\\Device\\CdRom1";
    AddDrive(u'F', DRIVE_REMOTE_CODE);
    AddDrive(u'G', DRIVE_RAMDISK_CODE);
    AddDrive(u'H', DRIVE_UNKNOWN_CODE);
    AddDrive(u'I', DRIVE_FIXED_CODE);
    // J reports a fixed type but is missing from the drive mask, so a walk that trusted the type
    // alone would wrongly report it.
    AddDrive(u'J', DRIVE_FIXED_CODE).inMask = false;
    libraries.Add(drivetest::kDvdLibrary, {{"IsDVDRAM", ProcAddress(&IsDvdRamOnE)}});
    // The string is taken during the call, as the same drive object moves on to the next letter
    // afterwards.
    walk.SetOnFoundDrive([this](TssDrive* drv) { found.push_back(drv->DriveString()); });
  }

  // Says yes for E alone, so that D remains a plain CD-ROM.
  static int32_t DR4_WINAPI IsDvdRamOnE(const char* drive) { return drive[0] == 'E'; }

  TssDriveWalk walk{nullptr};
  std::vector<String> found;
};

// Uses a walk of its own, since the fixture has already given its walk a handler.
TEST_F(DriveWalkTest, ANewWalkLooksForFixedDrivesWithoutFloppies) {
  const TssDriveWalk fresh(nullptr);
  EXPECT_EQ(fresh.DriveKind(), dwFixedDrives);
  EXPECT_FALSE(fresh.IncludeFloppy());
  EXPECT_FALSE(fresh.StopFlag());
  EXPECT_FALSE(fresh.OnFoundDrive());
}

struct KindCase {
  TDriveWalkKind kind;
  bool includeFloppy;
  std::vector<String> drives;
};

class DriveWalkKinds : public DriveWalkTest, public testing::WithParamInterface<KindCase> {};

TEST_P(DriveWalkKinds, TheKindSelectsTheDrives) {
  walk.SetDriveKind(GetParam().kind);
  walk.SetIncludeFloppy(GetParam().includeFloppy);
  walk.Execute();
  EXPECT_THAT(found, ElementsAreArray(GetParam().drives));
  EXPECT_FALSE(walk.StopFlag());
}

// H is of unknown type and shows up only among all drives. A appears when floppies are included
// and the kind admits it; for fixed and remote drives the flag changes nothing. B is removable but
// no floppy, so it never depends on the flag. Kind 4 lies outside the list and selects nothing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DriveWalkKinds,
    testing::Values(
        KindCase{dwFixedDrives, false, {u"C:", u"I:"}},
        KindCase{dwFixedDrives, true, {u"C:", u"I:"}},
        KindCase{dwAllDrives, false, {u"B:", u"C:", u"D:", u"E:", u"F:", u"G:", u"H:", u"I:"}},
        KindCase{
            dwAllDrives, true, {u"A:", u"B:", u"C:", u"D:", u"E:", u"F:", u"G:", u"H:", u"I:"}},
        KindCase{dwLocalDrives, false, {u"B:", u"C:", u"D:", u"E:", u"G:", u"I:"}},
        KindCase{dwLocalDrives, true, {u"A:", u"B:", u"C:", u"D:", u"E:", u"G:", u"I:"}},
        KindCase{dwRemoteDrives, false, {u"F:"}}, KindCase{dwRemoteDrives, true, {u"F:"}},
        KindCase{static_cast<TDriveWalkKind>(4), true, {}}));

TEST_F(DriveWalkTest, EveryLetterIsClassifiedBeforeItsExistenceIsAsked) {
  walk.Execute();
  // Letters without a drive, such as K, are classified too, so the count does not depend on the
  // drives present.
  ASSERT_EQ(volumes.driveTypeRoots.size(), 27u);  // C at construction, then A to Z
  EXPECT_EQ(volumes.driveTypeRoots[1], u"A:\\");
  EXPECT_EQ(volumes.driveTypeRoots[26], u"Z:\\");
}

TEST_F(DriveWalkTest, StopEndsTheWalkWhenTheHandlerReturns) {
  walk.SetDriveKind(dwAllDrives);
  walk.SetOnFoundDrive([this](TssDrive* drv) {
    found.push_back(drv->DriveString());
    if (drv->DriveLetter() == u'C') walk.Stop();
    // Stop sets a flag and does not cut the handler short, so this line still runs for C. The walk
    // starts at B because floppies are excluded.
    EXPECT_EQ(drv->DriveLetter(), found.size() == 1 ? u'B' : u'C') << "the handler ran on";
  });
  walk.Execute();
  EXPECT_THAT(found, ElementsAre(u"B:", u"C:"));
  EXPECT_TRUE(walk.StopFlag());
}

TEST_F(DriveWalkTest, ASecondRunClearsTheStopAndStartsAtA) {
  walk.SetDriveKind(dwAllDrives);
  walk.SetIncludeFloppy(true);
  walk.SetOnFoundDrive([this](TssDrive* drv) {
    found.push_back(drv->DriveString());
    walk.Stop();
  });
  walk.Execute();
  walk.Execute();
  EXPECT_THAT(found, ElementsAre(u"A:", u"A:"));
  EXPECT_TRUE(walk.StopFlag());
  // The third run does not call Stop, so a flag still set afterwards would be left over from the
  // second.
  walk.SetOnFoundDrive([this](TssDrive* drv) { found.push_back(drv->DriveString()); });
  walk.SetDriveKind(dwRemoteDrives);
  walk.Execute();
  EXPECT_FALSE(walk.StopFlag());
}

TEST_F(DriveWalkTest, WithoutAHandlerTheWalkReportsNothing) {
  walk.SetOnFoundDrive(nullptr);
  walk.Execute();
  EXPECT_FALSE(walk.StopFlag());
  EXPECT_EQ(volumes.driveTypeRoots.size(), 27u);
}

TEST_F(DriveWalkTest, TheHandlerGetsOneDriveObjectPerRun) {
  std::vector<TssDrive*> seen;
  walk.SetDriveKind(dwAllDrives);
  walk.SetOnFoundDrive([&seen](TssDrive* drv) { seen.push_back(drv); });
  walk.Execute();
  // The pointers are used after Execute has returned. They are still valid because the walk owns
  // the drive object and keeps it.
  ASSERT_GT(seen.size(), 1u);
  for (TssDrive* drv : seen) EXPECT_EQ(drv, seen.front());
  EXPECT_EQ(seen.front()->Owner(), &walk);
  EXPECT_EQ(seen.front()->DriveString(), u"Z:") << "the object moved on to the last letter";
  const int afterOneRun = walk.ComponentCount();
  walk.Execute();
  // The drives of earlier runs are not freed between runs, so the count grows with each Execute
  // for as long as the walk lives.
  EXPECT_EQ(walk.ComponentCount(), afterOneRun + 1) << "each run has a drive of its own";
}

// The first run breaks off at C. The second must start again at A and report C as well as I, not
// resume behind the failure.
TEST_F(DriveWalkTest, AnExceptionOfTheHandlerPassesOnAndTheWalkStaysUsable) {
  walk.SetOnFoundDrive([](TssDrive*) { throw std::runtime_error("handler failed"); });
  EXPECT_THROW(walk.Execute(), std::runtime_error);
  walk.SetOnFoundDrive([this](TssDrive* drv) { found.push_back(drv->DriveString()); });
  walk.Execute();
  EXPECT_THAT(found, ElementsAre(u"C:", u"I:"));
}

TEST_F(DriveWalkTest, AnExceptionOfTheClassificationPassesOn) {
  common.Folder().Break();  // the DVD-RAM test of D cannot find the bin folder
  EXPECT_THROW(walk.Execute(), Exception);
  // C was reported before D failed. Drives handed over before an exception are not taken back, and
  // E is never reached.
  EXPECT_THAT(found, ElementsAre(u"C:"));
}

}  // namespace
