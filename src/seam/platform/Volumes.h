// Volumes and drives: the drive letters, their types and volumes, free space, device names,
// network connections and labels, and the device parameters of a drive on Windows 9x. Their
// failures set the thread's last error (platform/ErrorState.h).
#pragma once

#include <cstdint>
#include <span>

#include "base/ssText.h"
#include "platform/Library.h"

namespace platform {

// Drive-type codes of GetDriveTypeW.
inline constexpr uint32_t DRIVE_UNKNOWN_CODE = 0;
inline constexpr uint32_t DRIVE_NO_ROOT_DIR_CODE = 1;
inline constexpr uint32_t DRIVE_REMOVABLE_CODE = 2;
inline constexpr uint32_t DRIVE_FIXED_CODE = 3;
inline constexpr uint32_t DRIVE_REMOTE_CODE = 4;
inline constexpr uint32_t DRIVE_CDROM_CODE = 5;
inline constexpr uint32_t DRIVE_RAMDISK_CODE = 6;

// The buffer length, in characters, that the drive services pass for every returned name.
inline constexpr size_t MAX_PATH_LENGTH = 260;

// What GetVolumeInformationW answers for a root.
struct TVolumeInformation {
  String VolumeName;
  uint32_t SerialNumber = 0;
  uint32_t MaxComponentLength = 0;
  uint32_t FileSystemFlags = 0;
  String FileSystemName;
};

// The register block of the VWIN32 DOS IOCTL service of Windows 9x: seven 32-bit words.
struct TDIOCRegisters {
  uint32_t EBX;
  uint32_t EDX;
  uint32_t ECX;
  uint32_t EAX;
  uint32_t EDI;
  uint32_t ESI;
  uint32_t Flags;
};
static_assert(sizeof(TDIOCRegisters) == 28);

class IVolumes {
 public:
  virtual ~IVolumes() = default;

  // GetLogicalDrives: bit n set when the drive with letter A + n exists.
  virtual uint32_t LogicalDrives() = 0;
  // GetDriveTypeW of a root such as "C:\".
  virtual uint32_t DriveType(StringView root) = 0;
  // GetVolumeInformationW with buffers of MAX_PATH_LENGTH characters; false with the thread's
  // last error set when it fails.
  virtual bool VolumeInformation(StringView root, TVolumeInformation& info) = 0;
  // GetDiskFreeSpaceExW through the address looked up in "KERNEL32.DLL": bytes available to the
  // caller, total bytes, total free bytes. False with the last error set when it fails.
  virtual bool CallGetDiskFreeSpaceEx(LibProc getDiskFreeSpaceEx, StringView root,
                                      uint64_t& freeBytesAvailable, uint64_t& totalBytes,
                                      uint64_t& totalFreeBytes) = 0;
  // GetDiskFreeSpaceW: the cluster form. False with the last error set when it fails.
  virtual bool DiskFreeSpace(StringView root, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector,
                             uint32_t& freeClusters, uint32_t& totalClusters) = 0;
  // QueryDosDeviceW into MAX_PATH_LENGTH characters: the first target path of a device name
  // such as "C:". False with the last error set when it fails.
  virtual bool QueryDeviceTarget(StringView deviceName, String& targetPath) = 0;
  // WNetGetConnectionW into MAX_PATH_LENGTH characters: 0 and the remote name of a local name
  // such as "Z:", else the error code.
  virtual uint32_t NetConnection(StringView localName, String& remoteName) = 0;
  // SetVolumeLabelW; false with the last error set when it fails.
  virtual bool SetLabel(StringView root, StringView label) = 0;

  // The DOS IOCTL service of Windows 9x: opens "\\.\VWIN32" (access 0, share 0, disposition 0,
  // FILE_FLAG_DELETE_ON_CLOSE), calls DeviceIoControl with `controlCode` and the register block
  // as input and output, and closes it. `parameterBlock` is the block whose address the
  // registers carry. False when the device cannot be opened or the call fails.
  virtual bool VWin32DeviceIoControl(uint32_t controlCode, TDIOCRegisters& registers,
                                     std::span<uint8_t> parameterBlock) = 0;

  static IVolumes& Native();
};

}  // namespace platform
