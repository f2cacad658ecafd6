// Volumes and drives through the Windows API.
#include <windows.h>
#include <winnetwk.h>

#include "platform/Volumes.h"
#include "win32/UniqueHandle.h"
#include "win32/WideText.h"

namespace platform {
namespace {

using win32::FromBuffer;
using win32::Wide;

using GetDiskFreeSpaceExFunction = BOOL WINAPI(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER,
                                               PULARGE_INTEGER);

class Win32Volumes final : public IVolumes {
 public:
  // One bit per letter, A: lowest: 0b1100 means C: and D:. Zero means that the call failed.
  uint32_t LogicalDrives() override { return GetLogicalDrives(); }
  uint32_t DriveType(StringView root) override { return GetDriveTypeW(Wide(root).c_str()); }

  // The API fills locals first, so `info` is left untouched when the call fails.
  bool VolumeInformation(StringView root, TVolumeInformation& info) override {
    wchar_t volumeName[MAX_PATH_LENGTH] = {};
    wchar_t fileSystemName[MAX_PATH_LENGTH] = {};
    DWORD serial = 0, maxComponent = 0, flags = 0;
    if (!GetVolumeInformationW(Wide(root).c_str(), volumeName, MAX_PATH_LENGTH, &serial,
                               &maxComponent, &flags, fileSystemName, MAX_PATH_LENGTH)) {
      return false;
    }
    info.VolumeName = FromBuffer(volumeName);
    info.SerialNumber = serial;
    info.MaxComponentLength = maxComponent;
    info.FileSystemFlags = flags;
    info.FileSystemName = FromBuffer(fileSystemName);
    return true;
  }

  // The caller supplies the function's address, which is called with wide text and so must be that
  // of the wide form. Bytes available to the user can be fewer than the total free ones where
  // quotas apply.
  bool CallGetDiskFreeSpaceEx(LibProc getDiskFreeSpaceEx, StringView root,
                              uint64_t& freeBytesAvailable, uint64_t& totalBytes,
                              uint64_t& totalFreeBytes) override {
    ULARGE_INTEGER available{}, total{}, totalFree{};
    if (!As<GetDiskFreeSpaceExFunction>(getDiskFreeSpaceEx)(Wide(root).c_str(), &available, &total,
                                                            &totalFree)) {
      return false;
    }
    freeBytesAvailable = available.QuadPart;
    totalBytes = total.QuadPart;
    totalFreeBytes = totalFree.QuadPart;
    return true;
  }

  // Bytes come from multiplying: 8 sectors of 512 bytes make a 4096-byte cluster, and 1000 free
  // clusters are 4,096,000 bytes. The product can pass 32 bits, so a caller must widen before
  // multiplying.
  bool DiskFreeSpace(StringView root, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector,
                     uint32_t& freeClusters, uint32_t& totalClusters) override {
    DWORD spc = 0, bps = 0, free = 0, total = 0;
    if (!GetDiskFreeSpaceW(Wide(root).c_str(), &spc, &bps, &free, &total)) return false;
    sectorsPerCluster = spc;
    bytesPerSector = bps;
    freeClusters = free;
    totalClusters = total;
    return true;
  }

  bool QueryDeviceTarget(StringView deviceName, String& targetPath) override {
    wchar_t buffer[MAX_PATH_LENGTH] = {};
    if (QueryDosDeviceW(Wide(deviceName).c_str(), buffer, MAX_PATH_LENGTH) == 0) return false;
    // The API may return several strings, each ended by a NUL, the current mapping first.
    // FromBuffer stops at the first NUL, so only that mapping is taken.
    targetPath = FromBuffer(buffer);
    return true;
  }

  // Returns the system's error code rather than a bool, NO_ERROR being success. With any other
  // code, such as ERROR_MORE_DATA for a name longer than the buffer, `remoteName` keeps its old
  // value.
  uint32_t NetConnection(StringView localName, String& remoteName) override {
    wchar_t buffer[MAX_PATH_LENGTH] = {};
    DWORD length = MAX_PATH_LENGTH;
    const DWORD result = WNetGetConnectionW(Wide(localName).c_str(), buffer, &length);
    if (result == NO_ERROR) remoteName = FromBuffer(buffer);
    return result;
  }

  bool SetLabel(StringView root, StringView label) override {
    return SetVolumeLabelW(Wide(root).c_str(), Wide(label).c_str()) != 0;
  }

  bool VWin32DeviceIoControl(uint32_t controlCode, TDIOCRegisters& registers,
                             std::span<uint8_t>) override {
    // The registers carry the parameter block's address themselves.
    const win32::UniqueHandle device(
        CreateFileA("\\\\.\\VWIN32", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    // The VWIN32 driver belongs to the Windows 95 family; on NT systems the open fails and the
    // answer is false.
    if (!device) return false;
    DWORD returned = 0;
    // The same registers are input and output, so the driver's answer overwrites the request. True
    // says only that the call went through; the outcome of the request itself is for the caller to
    // read from the registers.
    return DeviceIoControl(device.Get(), controlCode, &registers, sizeof registers, &registers,
                           sizeof registers, &returned, nullptr) != 0;
  }
};

}  // namespace

// Made at the first call and shared by all callers; it has no fields, so no call leaves state for
// the next.
IVolumes& IVolumes::Native() {
  static Win32Volumes instance;
  return instance;
}

}  // namespace platform
