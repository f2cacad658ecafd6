// Version queries answered as Wine answers a program in the prefix: the version the user chose
// for this program or for all programs (Wine's own setting in user.reg), else the version from the
// prefix's registry; the 64-bit question from the architecture the prefix was made for. The
// version functions of "KERNEL32.DLL" are built in.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/ssExcept.h"
#include "platform/OSVersion.h"
#include "posix/BuiltinModules.h"
#include "posix/PrefixRegistry.h"
#include "unixio/UnixFile.h"
#include "wineprefix/PrefixArch.h"
#include "wineprefix/RegistryFile.h"
#include "wineprefix/WinePrefix.h"

namespace platform {
namespace {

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

// The versions Wine can be told to report by name, and what it then reports.
struct WineVersion {
  const char16_t* name;
  uint32_t major;
  uint32_t minor;
  uint32_t build;
  uint32_t platform;
  const char16_t* csd;
  uint16_t servicePackMajor;
  uint16_t servicePackMinor;
  uint16_t suiteMask;
  uint8_t productType;
};

constexpr WineVersion kWineVersions[] = {
    {u"win10", 10, 0, 18362, 2, u"", 0, 0, 0x100, 1},
    {u"win81", 6, 3, 9600, 2, u"", 0, 0, 0x100, 1},
    {u"win8", 6, 2, 9200, 2, u"", 0, 0, 0x100, 1},
    {u"win2008r2", 6, 1, 7601, 2, u"Service Pack 1", 1, 0, 0x100, 1},
    {u"win7", 6, 1, 7601, 2, u"Service Pack 1", 1, 0, 0x100, 3},
    {u"win2008", 6, 0, 6002, 2, u"Service Pack 2", 2, 0, 0x100, 3},
    {u"vista", 6, 0, 6002, 2, u"Service Pack 2", 2, 0, 0x100, 1},
    {u"win2003", 5, 2, 3790, 2, u"Service Pack 2", 2, 0, 0x100, 3},
    {u"winxp64", 5, 2, 3790, 2, u"Service Pack 2", 2, 0, 0x100, 1},
    {u"winxp", 5, 1, 2600, 2, u"Service Pack 3", 3, 0, 0x100, 1},
    {u"win2k", 5, 0, 2195, 2, u"Service Pack 4", 4, 0, 0, 1},
    {u"winme", 4, 90, 73010104, 1, u" ", 0, 0, 0, 0},
    {u"win98", 4, 10, 67766446, 1, u" A ", 0, 0, 0, 0},
    {u"win95", 4, 0, 67109814, 1, u"", 0, 0, 0, 0},
    {u"nt40", 4, 0, 1381, 2, u"Service Pack 6a", 6, 0, 0, 1},
    {u"nt351", 3, 51, 1057, 2, u"Service Pack 5", 5, 0, 0, 1},
    {u"win31", 3, 10, 0, 0, u"Win32s 1.3", 0, 0, 0, 0},
    {u"win30", 3, 0, 0, 0, u"Win32s 1.3", 0, 0, 0, 0},
    {u"win20", 2, 0, 0, 0, u"Win32s 1.3", 0, 0, 0, 0},
};

// The program's name as Wine knows it: its file name, which on Windows ends in ".exe".
String ProgramFileName() {
  String name = Utf8ToString(posix::ExecutablePath().filename().string());
  if (name.size() < 4 || !SameTextAscii(StringView(name).substr(name.size() - 4), u".exe")) {
    name += u".exe";
  }
  return name;
}

// The version Wine has been told to report: "Version" of this program's key under
// HKCU\Software\Wine\AppDefaults, else of HKCU\Software\Wine; a name Wine does not know (the
// names are compared exactly) counts as none.
const WineVersion* ChosenWineVersion() {
  const posix::SystemReg user = posix::LoadSystemReg(posix::PrefixFileOf("user.reg"));
  const auto chosen = [&user](const String& path) -> const WineVersion* {
    const posix::SystemReg::Node key = user.Find(path);
    const posix::RegValue* value =
        key == posix::SystemReg::kNone ? nullptr : user.FindValue(key, u"Version");
    if (!value || (value->type != REG_SZ_TYPE && value->type != REG_EXPAND_SZ_TYPE)) {
      return nullptr;
    }
    const String name = Utf16LeToString(value->data);
    for (const WineVersion& version : kWineVersions) {
      if (name == version.name) return &version;
    }
    return nullptr;
  };
  if (const WineVersion* version = chosen(u"Software\\Wine\\AppDefaults\\" + ProgramFileName())) {
    return version;
  }
  return chosen(u"Software\\Wine");
}

void FillWineVersion(TOSVersionInfoEx& info, const WineVersion& version) {
  info.dwMajorVersion = version.major;
  info.dwMinorVersion = version.minor;
  info.dwBuildNumber = version.build;
  info.dwPlatformId = version.platform;
  SetCSDVersion(info, version.csd);
  info.wServicePackMajor = version.servicePackMajor;
  info.wServicePackMinor = version.servicePackMinor;
  info.wSuiteMask = version.suiteMask;
  info.wProductType = version.productType;
}

// GetVersionExW: fills as much of the record as its size field names (276 or 284 bytes).
bool GetVersionExBuiltin(void* record) {
  uint32_t size = 0;
  std::memcpy(&size, record, sizeof(size));
  if (size != sizeof(TOSVersionInfo) && size != sizeof(TOSVersionInfoEx)) return false;
  TOSVersionInfoEx info;
  std::memset(&info, 0, sizeof(info));
  if (const WineVersion* chosen = ChosenWineVersion()) {
    FillWineVersion(info, *chosen);
  } else if (!ReadNtVersion(info) && !Read9xVersion(info)) {
    return false;
  }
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
      {"GetVersionExW", ProcAddress(&GetVersionExBuiltin)},
      {"VerSetConditionMask", ProcAddress(&VerSetConditionMaskBuiltin)},
      {"VerifyVersionInfoW", ProcAddress(&VerifyVersionInfoBuiltin)},
      {"IsWow64Process", ProcAddress(&IsWow64ProcessBuiltin)},
      {"GetDiskFreeSpaceExW", ProcAddress(&GetDiskFreeSpaceExBuiltin)},
  };
  static const BuiltinModule module{u"KERNEL32.DLL", exports};
  return module;
}

}  // namespace posix
}  // namespace platform
