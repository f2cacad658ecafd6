// The family's DVD-RAM library "QOR3DVD.DLL", as a stand-in. "IsDVDRAM" takes a drive letter
// (zero-terminated ANSI text, the letter alone) and answers nonzero when that drive is a DVD-RAM
// drive:
//
//   Windows  the drive's device lists DVD-RAM among the media types it supports
//            (IOCTL_STORAGE_GET_MEDIA_TYPES_EX on \\.\X:).
//   Linux    the block device behind the letter (the prefix's dosdevices/x:: device link, else the
//            device mounted at the drive's root) is a CD drive that the kernel reports as able to
//            write DVD-RAM (/proc/sys/dev/cdrom/info).
//
// The environment variable QOR3DVD_DVDRAM_DRIVES, when set, replaces the question: the letters
// it holds (either case) are DVD-RAM drives and no other is. Tests steer the library with it.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#endif

#include "FamilyExport.h"
#include "FamilyVariable.h"

namespace {

bool IsLetter(const char* drive) {
  return drive && std::isalpha(static_cast<unsigned char>(drive[0])) != 0;
}

// The answer the environment gives; -1 when it gives none.
int SteeredAnswer(char letter) {
  std::string value;
  if (!ReadVariable("QOR3DVD_DVDRAM_DRIVES", value)) return -1;
  const char* drives = value.c_str();
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const char* c = drives; *c; ++c) {
    if (std::toupper(static_cast<unsigned char>(*c)) == upper) return 1;
  }
  return 0;
}

#ifdef _WIN32
int AskDevice(char letter) {
  char device[] = "\\\\.\\X:";
  device[4] = letter;
  const HANDLE handle = CreateFileA(device, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  // Room for the header and a generous list of media types.
  alignas(GET_MEDIA_TYPES) unsigned char
      buffer[sizeof(GET_MEDIA_TYPES) + 31 * sizeof(DEVICE_MEDIA_INFO)] = {};
  DWORD returned = 0;
  const BOOL done = DeviceIoControl(handle, IOCTL_STORAGE_GET_MEDIA_TYPES_EX, nullptr, 0, buffer,
                                    sizeof buffer, &returned, nullptr);
  CloseHandle(handle);
  if (!done || returned < sizeof(GET_MEDIA_TYPES)) return 0;
  const auto* types = reinterpret_cast<const GET_MEDIA_TYPES*>(buffer);
  const DWORD fits = static_cast<DWORD>((returned - offsetof(GET_MEDIA_TYPES, MediaInfo)) /
                                        sizeof(DEVICE_MEDIA_INFO));
  const DWORD count = types->MediaInfoCount < fits ? types->MediaInfoCount : fits;
  for (DWORD i = 0; i < count; ++i) {
    if (types->MediaInfo[i].DeviceSpecific.RemovableDiskInfo.MediaType == DVD_RAM) return 1;
  }
  return 0;
}
#else
namespace fs = std::filesystem;

fs::path PrefixDir() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "") / ".wine";
}

// The mounted device of the drive's root, undoing the mount table's octal escapes.
std::string MountedDevice(const fs::path& root) {
  std::ifstream mounts("/proc/self/mounts");
  std::string line, found;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, point;
    if (!(fields >> device >> point)) continue;
    std::string unescaped;
    for (size_t i = 0; i < point.size(); ++i) {
      if (point[i] == '\\' && i + 3 < point.size()) {
        unescaped.push_back(static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8)));
        i += 3;
      } else {
        unescaped.push_back(point[i]);
      }
    }
    if (fs::path(unescaped) == root) found = device;
  }
  return found;
}

// The kernel name ("sr0") of the block device behind the letter; empty when there is none.
std::string BlockDeviceName(char letter) {
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  const fs::path devices = PrefixDir() / "dosdevices";
  std::error_code ec;
  fs::path device = fs::canonical(devices / (std::string(1, lower) + "::"), ec);
  if (ec) {
    const fs::path root = fs::canonical(devices / (std::string(1, lower) + ":"), ec);
    if (ec) return std::string();
    device = fs::canonical(MountedDevice(root), ec);
    if (ec) return std::string();
  }
  struct stat status {};
  if (::stat(device.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) return std::string();
  return device.filename().string();
}

// The "Can write DVD-RAM" column of the kernel's CD drive table for the drive.
int AskKernel(char letter) {
  const std::string name = BlockDeviceName(letter);
  if (name.empty()) return 0;
  std::ifstream info("/proc/sys/dev/cdrom/info");
  std::vector<std::string> names;
  std::string line;
  while (std::getline(info, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    std::istringstream values(line.substr(colon + 1));
    std::vector<std::string> columns;
    for (std::string value; values >> value;) columns.push_back(value);
    if (key == "drive name") names = columns;
    if (key == "Can write DVD-RAM") {
      for (size_t i = 0; i < names.size() && i < columns.size(); ++i) {
        if (names[i] == name) return columns[i] == "1" ? 1 : 0;
      }
    }
  }
  return 0;
}
#endif

}  // namespace

QOR_EXPORT int QOR_API IsDVDRAM(const char* drive) {
  if (!IsLetter(drive)) return 0;
  const int steered = SteeredAnswer(drive[0]);
  if (steered >= 0) return steered;
#ifdef _WIN32
  return AskDevice(drive[0]);
#else
  return AskKernel(drive[0]);
#endif
}
