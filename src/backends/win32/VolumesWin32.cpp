// Volumes and drives through the Windows API.
#include <windows.h>
#include <winnetwk.h>

#include <string>

#include "platform/Volumes.h"

namespace platform {
namespace {

// A zero-terminated wide copy of the text (the API reads up to the first NUL).
std::wstring Wide(StringView text) {
  return std::wstring(text.begin(), text.end());
}

String FromBuffer(const wchar_t* buffer) {
  String text;
  for (; *buffer; ++buffer) text.push_back(static_cast<char16_t>(*buffer));
  return text;
}

void FillEntry(const WIN32_FIND_DATAW& data, TFindEntry& entry) {
  entry.Name = FromBuffer(data.cFileName);
  entry.Attributes = data.dwFileAttributes;
}

using GetDiskFreeSpaceExFunction = BOOL WINAPI(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER,
                                               PULARGE_INTEGER);

class Win32Volumes final : public IVolumes {
 public:
  uint32_t LogicalDrives() override { return GetLogicalDrives(); }
  uint32_t DriveType(StringView root) override { return GetDriveTypeW(Wide(root).c_str()); }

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

  bool CallGetDiskFreeSpaceEx(LibProc getDiskFreeSpaceEx, StringView root,
                              uint64_t& freeBytesAvailable, uint64_t& totalBytes,
                              uint64_t& totalFreeBytes) override {
    ULARGE_INTEGER available{}, total{}, totalFree{};
    if (!reinterpret_cast<GetDiskFreeSpaceExFunction*>(getDiskFreeSpaceEx)(
            Wide(root).c_str(), &available, &total, &totalFree)) {
      return false;
    }
    freeBytesAvailable = available.QuadPart;
    totalBytes = total.QuadPart;
    totalFreeBytes = totalFree.QuadPart;
    return true;
  }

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

  bool QueryDosDevice(StringView deviceName, String& targetPath) override {
    wchar_t buffer[MAX_PATH_LENGTH] = {};
    if (QueryDosDeviceW(Wide(deviceName).c_str(), buffer, MAX_PATH_LENGTH) == 0) return false;
    targetPath = FromBuffer(buffer);
    return true;
  }

  uint32_t NetConnection(StringView localName, String& remoteName) override {
    wchar_t buffer[MAX_PATH_LENGTH] = {};
    DWORD length = MAX_PATH_LENGTH;
    const DWORD result = WNetGetConnectionW(Wide(localName).c_str(), buffer, &length);
    if (result == NO_ERROR) remoteName = FromBuffer(buffer);
    return result;
  }

  bool SetVolumeLabel(StringView root, StringView label) override {
    return SetVolumeLabelW(Wide(root).c_str(), Wide(label).c_str()) != 0;
  }

  FindHandle FindFirst(StringView pattern, TFindEntry& entry) override {
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(Wide(pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    FillEntry(data, entry);
    return reinterpret_cast<FindHandle>(find);
  }
  bool FindNext(FindHandle find, TFindEntry& entry) override {
    WIN32_FIND_DATAW data;
    if (!FindNextFileW(reinterpret_cast<HANDLE>(find), &data)) return false;
    FillEntry(data, entry);
    return true;
  }
  void FindClose(FindHandle find) override { ::FindClose(reinterpret_cast<HANDLE>(find)); }

  uint32_t SetErrorMode(uint32_t mode) override { return ::SetErrorMode(mode); }
  uint32_t LastError() override { return GetLastError(); }
  void SetLastError(uint32_t code) override { ::SetLastError(code); }
  void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }
  bool PerformanceCounter(int64_t& count) override {
    LARGE_INTEGER value;
    if (!QueryPerformanceCounter(&value)) return false;
    count = value.QuadPart;
    return true;
  }
  uint32_t TickCount() override { return GetTickCount(); }
  uint32_t CurrentThreadId() override { return GetCurrentThreadId(); }

  bool CreateNewFile(StringView path) override {
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
  }
  bool DeleteFile(StringView path) override { return DeleteFileW(Wide(path).c_str()) != 0; }
  bool CreateDirectory(StringView path) override {
    return CreateDirectoryW(Wide(path).c_str(), nullptr) != 0;
  }
  bool RemoveDirectory(StringView path) override {
    return RemoveDirectoryW(Wide(path).c_str()) != 0;
  }

  bool VWin32DeviceIoControl(uint32_t controlCode, TDIOCRegisters& registers,
                             std::span<uint8_t>) override {
    // The registers carry the parameter block's address themselves.
    const HANDLE device =
        CreateFileA("\\\\.\\VWIN32", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (device == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    const BOOL done = DeviceIoControl(device, controlCode, &registers, sizeof registers, &registers,
                                      sizeof registers, &returned, nullptr);
    CloseHandle(device);
    return done != 0;
  }
};

}  // namespace

IVolumes& IVolumes::Native() {
  static Win32Volumes instance;
  return instance;
}

}  // namespace platform
