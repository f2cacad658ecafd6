// Volumes and drives for unit tests: every answer of every drive letter set by the test, failures
// reported through the fake error state, and a log of what was asked and done. A drive also
// holds what the listing and file-entry fakes find on it (FakeFolderListing, FakeFileEntries).
//
//   FakeErrorState errors;
//   FakeVolumes volumes(errors);
//   volumes.Drive(u'C').type = platform::DRIVE_FIXED_CODE;
//   volumes.Drive(u'C').info.FileSystemName = u"NTFS";
//   platform::ScopedService<platform::IVolumes> use(volumes);
//
// A letter without a Drive() entry is no drive: it is missing from the mask, its type is
// DRIVE_NO_ROOT_DIR and every query of it fails with error 3 (kNoDriveError).
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "platform/FolderListing.h"
#include "platform/Volumes.h"
#include "support/FakeErrorState.h"

class FakeVolumes final : public platform::IVolumes {
 public:
  struct FakeDrive {
    bool inMask = true;
    uint32_t type = platform::DRIVE_FIXED_CODE;
    // The volume query fails with this code when it is not 0.
    uint32_t volumeError = 0;
    platform::TVolumeInformation info{u"", 0, 255, 0, u"NTFS"};
    // QueryDeviceTarget: the target, or a failure when empty.
    std::optional<String> dosDevice = u"\\Device\\HarddiskVolume1";
    uint32_t netResult = 2250;
    String remoteName;
    // Space: failing with this code when it is not 0.
    uint32_t spaceError = 0;
    uint64_t freeBytesAvailable = 0, totalBytes = 0, totalFreeBytes = 0;
    uint32_t sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    bool labelSettable = true;

    // What FakeFolderListing lists in the root.
    std::vector<platform::TFindEntry> rootEntries;
    // The root listing cannot start when it is empty, with this code.
    uint32_t listError = 2;

    // How FakeFileEntries creates in the root: failing with these codes when they are not 0.
    uint32_t createDirectoryError = 0;
    uint32_t createFileError = 0;
    // A created folder is gone again before anyone looks.
    bool directoryVanishes = false;
    // Creating a folder raises instead, as a failing service might.
    bool throwOnCreateDirectory = false;
  };

  // The code every query of a letter that is no drive fails with: ERROR_PATH_NOT_FOUND.
  static constexpr uint32_t kNoDriveError = 3;

  explicit FakeVolumes(FakeErrorState& errors) : errors_(errors) {}

  FakeDrive& Drive(char16_t upperLetter) { return drives_[upperLetter]; }
  // The drive a path or root names by its first character; null when it is no drive.
  FakeDrive* DriveOf(StringView path);

  // The Windows 9x VWIN32 device: absent, or answering the device type with the carry flag.
  struct VWin32Answer {
    bool opens = false;
    bool carry = false;
    uint8_t deviceType = 0;
  };
  VWin32Answer vwin32;

  // Logs.
  std::vector<String> driveTypeRoots;
  std::vector<String> dosDeviceNames;
  std::vector<String> labelsSet;
  std::vector<platform::TDIOCRegisters> vwin32Requests;
  std::vector<uint32_t> vwin32ControlCodes;
  std::vector<String> volumeRoots;
  int spaceExQueries = 0;
  int spaceQueries = 0;

  uint32_t LogicalDrives() override;
  uint32_t DriveType(StringView root) override;
  bool VolumeInformation(StringView root, platform::TVolumeInformation& info) override;
  bool CallGetDiskFreeSpaceEx(platform::LibProc getDiskFreeSpaceEx, StringView root,
                              uint64_t& freeBytesAvailable, uint64_t& totalBytes,
                              uint64_t& totalFreeBytes) override;
  bool DiskFreeSpace(StringView root, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector,
                     uint32_t& freeClusters, uint32_t& totalClusters) override;
  bool QueryDeviceTarget(StringView deviceName, String& targetPath) override;
  uint32_t NetConnection(StringView localName, String& remoteName) override;
  bool SetLabel(StringView root, StringView label) override;
  bool VWin32DeviceIoControl(uint32_t controlCode, platform::TDIOCRegisters& registers,
                             std::span<uint8_t> parameterBlock) override;

 private:
  bool Fail(uint32_t code) { return errors_.Fail(code); }

  FakeErrorState& errors_;
  std::map<char16_t, FakeDrive> drives_;
};
