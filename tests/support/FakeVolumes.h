// Volumes and drives for unit tests: every answer of every drive letter set by the test, scripted
// last-error codes, a wait that does not sleep, a clock and thread id of the test's choosing, and
// a log of what was asked and done.
//
//   FakeFileSystem files;           // existence answers; the fake's creations show up in it
//   FakeVolumes volumes(files);
//   volumes.Drive(u'C').type = platform::DRIVE_FIXED_CODE;
//   volumes.Drive(u'C').info.FileSystemName = u"NTFS";
//   platform::ScopedService<platform::IVolumes> use(volumes);
//
// A letter without a Drive() entry is no drive: it is missing from the mask, its type is
// DRIVE_NO_ROOT_DIR and every query of it fails with error 3.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "platform/Volumes.h"
#include "support/FakeFileSystem.h"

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
    std::vector<platform::TFindEntry> rootEntries;
    // The root listing cannot start when it is empty, with this code.
    uint32_t listError = 2;
    // Creation in the root fails with these codes when they are not 0.
    uint32_t createDirectoryError = 0;
    uint32_t createFileError = 0;
    // A created folder is gone again before anyone looks.
    bool directoryVanishes = false;
    bool labelSettable = true;
    // Creating a folder raises instead, as a failing service might.
    bool throwOnCreateDirectory = false;
  };

  explicit FakeVolumes(FakeFileSystem& files) : files_(files) {}

  FakeDrive& Drive(char16_t upperLetter) { return drives_[upperLetter]; }

  // The Windows 9x VWIN32 device: absent, or answering the device type with the carry flag.
  struct VWin32Answer {
    bool opens = false;
    bool carry = false;
    uint8_t deviceType = 0;
  };
  VWin32Answer vwin32;
  // The clock: the performance counter (none when empty), the tick count and the thread id.
  std::optional<int64_t> performanceCounter = 0x1234'5678;
  uint32_t tickCount = 1000;
  uint32_t threadId = 42;

  // Logs.
  std::vector<String> driveTypeRoots;
  std::vector<String> dosDeviceNames;
  std::vector<uint32_t> sleeps;
  std::vector<uint32_t> errorModes;  // every mode set, in order
  std::vector<String> createdDirectories, removedDirectories, createdFiles, deletedFiles;
  std::vector<String> labelsSet;
  std::vector<platform::TDIOCRegisters> vwin32Requests;
  std::vector<uint32_t> vwin32ControlCodes;
  std::vector<String> volumeRoots;
  int spaceExQueries = 0;
  int spaceQueries = 0;
  int openListings = 0;
  // Every pattern given to FindFirst, in the order asked.
  std::vector<String> patterns;
  uint32_t currentErrorMode = 0;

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
  platform::FindHandle FindFirst(StringView pattern, platform::TFindEntry& entry) override;
  bool FindNext(platform::FindHandle find, platform::TFindEntry& entry) override;
  void FindClose(platform::FindHandle find) override;
  uint32_t SetErrorMode(uint32_t mode) override;
  uint32_t LastError() override { return lastError_; }
  void SetLastError(uint32_t code) override { lastError_ = code; }
  void Sleep(uint32_t milliseconds) override { sleeps.push_back(milliseconds); }
  bool PerformanceCounter(int64_t& count) override;
  uint32_t TickCount() override { return tickCount; }
  uint32_t CurrentThreadId() override { return threadId; }
  bool CreateNewFile(StringView path) override;
  bool EraseFile(StringView path) override;
  bool MakeDirectory(StringView path) override;
  bool EraseDirectory(StringView path) override;
  bool VWin32DeviceIoControl(uint32_t controlCode, platform::TDIOCRegisters& registers,
                             std::span<uint8_t> parameterBlock) override;

 private:
  // The drive a path or root names by its first character; null when it is no drive.
  FakeDrive* DriveOf(StringView path);
  bool Fail(uint32_t code) {
    lastError_ = code;
    return false;
  }

  FakeFileSystem& files_;
  std::map<char16_t, FakeDrive> drives_;
  uint32_t lastError_ = 0;
  std::map<platform::FindHandle, std::pair<std::vector<platform::TFindEntry>, size_t>> listings_;
  platform::FindHandle nextListing_ = 1;
};
