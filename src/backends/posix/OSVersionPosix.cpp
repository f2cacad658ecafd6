// Version queries answered as Wine answers a program in the prefix: the version from the
// prefix's registry, the 64-bit question from the architecture the prefix was made for. The
// version functions of "KERNEL32.DLL" are built in.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/ssExcept.h"
#include "platform/OSVersion.h"
#include "posix/BuiltinModules.h"
#include "posix/PrefixArch.h"
#include "posix/PrefixRegistry.h"

namespace platform {
namespace {

using posix::As;

constexpr uint16_t kSuiteSingleUserTs = 0x100;

// "6.1" or "4.10.2222": the numbers between the full stops; false when one is not a number.
bool ParseNumbers(StringView text, std::vector<uint32_t>& numbers) {
  numbers.clear();
  size_t begin = 0;
  while (begin <= text.size()) {
    const size_t end = std::min(text.find(u'.', begin), text.size());
    int32_t number = 0;
    if (!TryStrToInt(text.substr(begin, end - begin), number) || number < 0) return false;
    numbers.push_back(static_cast<uint32_t>(number));
    begin = end + 1;
  }
  return true;
}

void SetCSDVersion(TOSVersionInfoEx& info, StringView text) {
  const size_t length = std::min(text.size(), std::size(info.szCSDVersion) - 1);
  std::copy_n(text.begin(), length, info.szCSDVersion);
}

uint8_t ProductTypeCode() {
  const String type =
      posix::PrefixText(u"System\\CurrentControlSet\\Control\\ProductOptions", u"ProductType");
  if (SameTextAscii(type, u"LanmanNT")) return 2;
  if (SameTextAscii(type, u"ServerNT")) return 3;
  return 1;
}

// Windows NT: "Software\Microsoft\Windows NT\CurrentVersion", with the numbers of Windows 10
// and later as DWORDs, and the service-pack numbers in "System\...\Control\Windows".
bool ReadNtVersion(TOSVersionInfoEx& info) {
  const posix::PrefixKey registry(u"Software\\Microsoft\\Windows NT\\CurrentVersion");
  if (!registry.IsOpen()) return false;
  const auto text = [&registry](StringView name) { return registry.Text(name).value_or(String()); };
  std::vector<uint32_t> numbers;
  const auto major = registry.Dword(u"CurrentMajorVersionNumber");
  const auto minor = registry.Dword(u"CurrentMinorVersionNumber");
  if (major && minor) {
    numbers = {*major, *minor};
  } else if (!ParseNumbers(text(u"CurrentVersion"), numbers) || numbers.size() != 2) {
    return false;
  }
  info.dwMajorVersion = numbers[0];
  info.dwMinorVersion = numbers[1];
  String build = text(u"CurrentBuild");
  if (build.empty()) build = text(u"CurrentBuildNumber");
  int32_t buildNumber = 0;
  if (TryStrToInt(build, buildNumber)) info.dwBuildNumber = static_cast<uint32_t>(buildNumber);
  info.dwPlatformId = VER_PLATFORM_WIN32_NT_ID;
  SetCSDVersion(info, text(u"CSDVersion"));

  if (const auto servicePack =
          posix::PrefixKey(u"System\\CurrentControlSet\\Control\\Windows").Dword(u"CSDVersion")) {
    info.wServicePackMajor = static_cast<uint16_t>((*servicePack >> 8) & 0xFF);
    info.wServicePackMinor = static_cast<uint16_t>(*servicePack & 0xFF);
  }
  info.wSuiteMask = kSuiteSingleUserTs;
  info.wProductType = ProductTypeCode();
  return true;
}

// Windows 95 to ME: "VersionNumber" such as "4.10.2222" and the "SubVersionNumber" text; the
// build number carries the version in its high 16 bits, as those systems report it.
bool Read9xVersion(TOSVersionInfoEx& info) {
  const posix::PrefixKey registry(u"Software\\Microsoft\\Windows\\CurrentVersion");
  if (!registry.IsOpen()) return false;
  std::vector<uint32_t> numbers;
  if (!ParseNumbers(registry.Text(u"VersionNumber").value_or(String()), numbers) ||
      numbers.size() != 3) {
    return false;
  }
  info.dwMajorVersion = numbers[0];
  info.dwMinorVersion = numbers[1];
  info.dwBuildNumber =
      (numbers[0] & 0xFF) << 24 | (numbers[1] & 0xFF) << 16 | (numbers[2] & 0xFFFF);
  info.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS_ID;
  SetCSDVersion(info, registry.Text(u"SubVersionNumber").value_or(String()));
  return true;
}

// GetVersionExW: fills as much of the record as its size field names (276 or 284 bytes).
bool GetVersionExBuiltin(void* record) {
  uint32_t size = 0;
  std::memcpy(&size, record, sizeof(size));
  if (size != sizeof(TOSVersionInfo) && size != sizeof(TOSVersionInfoEx)) return false;
  TOSVersionInfoEx info;
  std::memset(&info, 0, sizeof(info));
  if (!ReadNtVersion(info) && !Read9xVersion(info)) return false;
  info.dwOSVersionInfoSize = size;
  std::memcpy(record, &info, size);
  return true;
}

// VerSetConditionMask: three bits of condition per type, the highest type bit given counting.
uint64_t VerSetConditionMaskBuiltin(uint64_t conditionMask, uint32_t typeMask, uint8_t condition) {
  if (typeMask == 0 || condition == 0) return conditionMask;
  for (int bit = 7; bit >= 0; --bit) {
    if (typeMask & (1u << bit)) {
      return conditionMask | (static_cast<uint64_t>(condition & 7) << (3 * bit));
    }
  }
  return conditionMask;
}

// VerifyVersionInfoW for the suite-name test, the one condition the system asks about: with
// VER_AND every wanted suite must be present, with VER_OR one of them. Any other condition type
// is not met.
bool VerifyVersionInfoBuiltin(TOSVersionInfoEx* wanted, uint32_t typeMask, uint64_t conditionMask) {
  if (typeMask != VER_SUITENAME_TYPE) return false;
  TOSVersionInfoEx system;
  std::memset(&system, 0, sizeof(system));
  system.dwOSVersionInfoSize = sizeof(system);
  if (!GetVersionExBuiltin(&system)) return false;
  const uint16_t present = system.wSuiteMask & wanted->wSuiteMask;
  switch ((conditionMask >> (3 * 6)) & 7) {
    case VER_AND_CONDITION:
      return present == wanted->wSuiteMask;
    case 7:  // VER_OR
      return present != 0;
    default:
      return false;
  }
}

bool IsWow64ProcessBuiltin(bool* wow64) {
  *wow64 = posix::PrefixIsWin64();
  return true;
}

class PosixOSVersion final : public IOSVersion {
 public:
  bool QueryVersion(TOSVersionInfo& info) override { return GetVersionExBuiltin(&info); }

  bool CallGetVersionEx(LibProc getVersionEx, TOSVersionInfoEx& info) override {
    return As<bool(void*)>(getVersionEx)(&info);
  }

  uint64_t CallVerSetConditionMask(LibProc verSetConditionMask, uint64_t conditionMask,
                                   uint32_t typeMask, uint8_t condition) override {
    return As<uint64_t(uint64_t, uint32_t, uint8_t)>(verSetConditionMask)(conditionMask, typeMask,
                                                                          condition);
  }

  bool CallVerifyVersionInfo(LibProc verifyVersionInfo, TOSVersionInfoEx& info, uint32_t typeMask,
                             uint64_t conditionMask) override {
    return As<bool(TOSVersionInfoEx*, uint32_t, uint64_t)>(verifyVersionInfo)(&info, typeMask,
                                                                              conditionMask);
  }

  bool CallIsWow64Process(LibProc isWow64Process, bool& wow64) override {
    return As<bool(bool*)>(isWow64Process)(&wow64);
  }
};

}  // namespace

IOSVersion& IOSVersion::Native() {
  static IOSVersion& instance = *new PosixOSVersion;
  return instance;
}

namespace posix {

const BuiltinModule& Kernel32Module() {
  static const BuiltinExport exports[] = {
      {"GetVersionExW", Export(&GetVersionExBuiltin)},
      {"VerSetConditionMask", Export(&VerSetConditionMaskBuiltin)},
      {"VerifyVersionInfoW", Export(&VerifyVersionInfoBuiltin)},
      {"IsWow64Process", Export(&IsWow64ProcessBuiltin)},
      {"GetDiskFreeSpaceExW", Export(&GetDiskFreeSpaceExBuiltin)},
  };
  static const BuiltinModule module{u"KERNEL32.DLL", exports};
  return module;
}

}  // namespace posix
}  // namespace platform
