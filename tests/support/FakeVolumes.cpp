/*
 * Answers drive, volume, disk space, device, network and label queries from a table of scripted
 * drives. DriveOf picks the drive by the letter at the start of the path, and the query then
 * returns either that drive's data or its scripted error. Several queries note their argument or
 * raise a counter before the lookup, so failed attempts are counted too. VWin32DeviceIoControl
 * uses no drive and answers from the vwin32 settings.
 */
#include "support/FakeVolumes.h"

namespace {

char16_t Upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

}  // namespace

FakeVolumes::FakeDrive* FakeVolumes::DriveOf(StringView path) {
  // Only the first two characters count, so c: and C:\Dir find the same drive, while a path
  // starting with two backslashes finds none. Drives must be stored under their upper-case letter
  // to be found.
  if (path.size() < 2 || path[1] != u':') return nullptr;
  const auto found = drives_.find(Upper(path[0]));
  return found == drives_.end() ? nullptr : &found->second;
}

uint32_t FakeVolumes::LogicalDrives() {
  uint32_t mask = 0;
  for (const auto& [letter, drive] : drives_) {
    // Bit 0 is A, so drives A and C give 1 + 4 = 5. A drive with inMask off is missing here but
    // still answers the other queries.
    if (drive.inMask && letter >= u'A' && letter <= u'Z') mask |= 1u << (letter - u'A');
  }
  return mask;
}

uint32_t FakeVolumes::DriveType(StringView root) {
  driveTypeRoots.emplace_back(root);
  const FakeDrive* drive = DriveOf(root);
  return drive ? drive->type : platform::DRIVE_NO_ROOT_DIR_CODE;
}

bool FakeVolumes::VolumeInformation(StringView root, platform::TVolumeInformation& info) {
  volumeRoots.emplace_back(root);
  const FakeDrive* drive = DriveOf(root);
  if (!drive) return Fail(kNoDriveError);
  // A scripted error returns before info is written, so the caller's record stays as it was.
  if (drive->volumeError != 0) return Fail(drive->volumeError);
  info = drive->info;
  return true;
}

bool FakeVolumes::CallGetDiskFreeSpaceEx(platform::LibProc, StringView root,
                                         uint64_t& freeBytesAvailable, uint64_t& totalBytes,
                                         uint64_t& totalFreeBytes) {
  ++spaceExQueries;
  const FakeDrive* drive = DriveOf(root);
  if (!drive) return Fail(kNoDriveError);
  // The same spaceError also fails DiskFreeSpace, so the two space queries cannot be made to fail
  // separately.
  if (drive->spaceError != 0) return Fail(drive->spaceError);
  freeBytesAvailable = drive->freeBytesAvailable;
  totalBytes = drive->totalBytes;
  totalFreeBytes = drive->totalFreeBytes;
  return true;
}

bool FakeVolumes::DiskFreeSpace(StringView root, uint32_t& sectorsPerCluster,
                                uint32_t& bytesPerSector, uint32_t& freeClusters,
                                uint32_t& totalClusters) {
  ++spaceQueries;
  const FakeDrive* drive = DriveOf(root);
  if (!drive) return Fail(kNoDriveError);
  if (drive->spaceError != 0) return Fail(drive->spaceError);
  sectorsPerCluster = drive->sectorsPerCluster;
  bytesPerSector = drive->bytesPerSector;
  freeClusters = drive->freeClusters;
  totalClusters = drive->totalClusters;
  return true;
}

bool FakeVolumes::QueryDeviceTarget(StringView deviceName, String& targetPath) {
  dosDeviceNames.emplace_back(deviceName);
  const FakeDrive* drive = DriveOf(deviceName);
  // A missing drive and a drive without a device target give the same error.
  if (!drive || !drive->dosDevice) return Fail(2);
  targetPath = *drive->dosDevice;
  return true;
}

uint32_t FakeVolumes::NetConnection(StringView localName, String& remoteName) {
  const FakeDrive* drive = DriveOf(localName);
  // The code is this function's return value, so it does not go through Fail as in the other
  // queries.
  if (!drive) return 1200;
  // The name is written only on result 0; otherwise the caller's string is unchanged.
  if (drive->netResult == 0) remoteName = drive->remoteName;
  return drive->netResult;
}

bool FakeVolumes::SetLabel(StringView root, StringView label) {
  FakeDrive* drive = DriveOf(root);
  if (!drive) return Fail(kNoDriveError);
  if (!drive->labelSettable) return Fail(5);
  // Reached only when the label is accepted, so refused attempts are not listed. VolumeInformation
  // reports the new label from then on.
  labelsSet.emplace_back(label);
  drive->info.VolumeName = String(label);
  return true;
}

bool FakeVolumes::VWin32DeviceIoControl(uint32_t controlCode, platform::TDIOCRegisters& registers,
                                        std::span<uint8_t> parameterBlock) {
  vwin32ControlCodes.push_back(controlCode);
  // Copied before the flags change below, so the log shows the registers as the caller sent them.
  vwin32Requests.push_back(registers);
  if (!vwin32.opens) return Fail(2);
  if (vwin32.carry) {
    // Only bit 0 changes. The call still returns true with carry set, so the caller has to look at
    // the flag to notice the failure.
    registers.Flags |= 1u;
  } else {
    registers.Flags &= ~1u;
  }
  // A block shorter than two bytes has no room for the device type and is left alone.
  if (parameterBlock.size() > 1) parameterBlock[1] = vwin32.deviceType;
  return true;
}
