#include "support/FakeVolumes.h"

#include "base/ssExcept.h"

namespace {

constexpr uint32_t kPathNotFound = 3;

char16_t Upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

}  // namespace

FakeVolumes::FakeDrive* FakeVolumes::DriveOf(StringView path) {
  if (path.size() < 2 || path[1] != u':') return nullptr;
  const auto found = drives_.find(Upper(path[0]));
  return found == drives_.end() ? nullptr : &found->second;
}

uint32_t FakeVolumes::LogicalDrives() {
  uint32_t mask = 0;
  for (const auto& [letter, drive] : drives_) {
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
  if (!drive) return Fail(kPathNotFound);
  if (drive->volumeError != 0) return Fail(drive->volumeError);
  info = drive->info;
  return true;
}

bool FakeVolumes::CallGetDiskFreeSpaceEx(platform::LibProc, StringView root,
                                         uint64_t& freeBytesAvailable, uint64_t& totalBytes,
                                         uint64_t& totalFreeBytes) {
  ++spaceExQueries;
  const FakeDrive* drive = DriveOf(root);
  if (!drive) return Fail(kPathNotFound);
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
  if (!drive) return Fail(kPathNotFound);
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
  if (!drive || !drive->dosDevice) return Fail(2);
  targetPath = *drive->dosDevice;
  return true;
}

uint32_t FakeVolumes::NetConnection(StringView localName, String& remoteName) {
  const FakeDrive* drive = DriveOf(localName);
  if (!drive) return 1200;
  if (drive->netResult == 0) remoteName = drive->remoteName;
  return drive->netResult;
}

bool FakeVolumes::SetLabel(StringView root, StringView label) {
  FakeDrive* drive = DriveOf(root);
  if (!drive) return Fail(kPathNotFound);
  if (!drive->labelSettable) return Fail(5);
  labelsSet.emplace_back(label);
  drive->info.VolumeName = String(label);
  return true;
}

platform::FindHandle FakeVolumes::FindFirst(StringView pattern, platform::TFindEntry& entry) {
  patterns.emplace_back(pattern);
  const FakeDrive* drive = DriveOf(pattern);
  if (!drive || drive->rootEntries.empty()) {
    lastError_ = drive ? drive->listError : kPathNotFound;
    return 0;
  }
  const platform::FindHandle handle = nextListing_++;
  listings_[handle] = {drive->rootEntries, 1};
  entry = drive->rootEntries.front();
  ++openListings;
  return handle;
}

bool FakeVolumes::FindNext(platform::FindHandle find, platform::TFindEntry& entry) {
  auto& [entries, next] = listings_.at(find);
  if (next >= entries.size()) return Fail(18);
  entry = entries[next++];
  return true;
}

void FakeVolumes::FindClose(platform::FindHandle find) {
  listings_.erase(find);
  --openListings;
}

uint32_t FakeVolumes::SetErrorMode(uint32_t mode) {
  errorModes.push_back(mode);
  const uint32_t previous = currentErrorMode;
  currentErrorMode = mode;
  return previous;
}

bool FakeVolumes::PerformanceCounter(int64_t& count) {
  if (!performanceCounter) return false;
  count = *performanceCounter;
  return true;
}

bool FakeVolumes::CreateNewFile(StringView path) {
  const FakeDrive* drive = DriveOf(path);
  if (!drive) return Fail(kPathNotFound);
  if (drive->createFileError != 0) return Fail(drive->createFileError);
  if (files_.FileExists(path) || files_.DirectoryExists(path)) return Fail(80);
  files_.AddFile(path);
  createdFiles.emplace_back(path);
  return true;
}

bool FakeVolumes::EraseFile(StringView path) {
  if (!files_.FileExists(path)) return Fail(2);
  files_.Remove(path);
  deletedFiles.emplace_back(path);
  return true;
}

bool FakeVolumes::MakeDirectory(StringView path) {
  const FakeDrive* drive = DriveOf(path);
  if (!drive) return Fail(kPathNotFound);
  if (drive->throwOnCreateDirectory) throw Exception(u"the device went away");
  if (drive->createDirectoryError != 0) return Fail(drive->createDirectoryError);
  if (files_.FileExists(path) || files_.DirectoryExists(path)) return Fail(183);
  createdDirectories.emplace_back(path);
  if (!drive->directoryVanishes) files_.AddDirectory(path);
  return true;
}

bool FakeVolumes::EraseDirectory(StringView path) {
  if (!files_.DirectoryExists(path)) return Fail(2);
  files_.Remove(path);
  removedDirectories.emplace_back(path);
  return true;
}

bool FakeVolumes::VWin32DeviceIoControl(uint32_t controlCode, platform::TDIOCRegisters& registers,
                                        std::span<uint8_t> parameterBlock) {
  vwin32ControlCodes.push_back(controlCode);
  vwin32Requests.push_back(registers);
  if (!vwin32.opens) return Fail(2);
  if (vwin32.carry) {
    registers.Flags |= 1u;
  } else {
    registers.Flags &= ~1u;
  }
  if (parameterBlock.size() > 1) parameterBlock[1] = vwin32.deviceType;
  return true;
}
