/*
 * Reads the Windows version, service pack and product type once at construction, and answers most
 * predicates from those kept values. The basic record is filled first, because isWinNT reads it to
 * decide whether the extended query runs. Predicates for a single release test platform and
 * version, from 6.0 on also the product type, while the isAbove ones compare version numbers
 * alone. isHomeEdition and is64bitOS instead ask KERNEL32.DLL when called. GetLibraryProc depends
 * on the handle that isHomeEdition holds, so it works only during that call.
 */
#include "env/ssOSVer.h"

#include <cstring>
#include <new>

#include "base/ssExcept.h"
#include "platform/CodePage.h"
#include "platform/Seam.h"
#include "vcl/Registry.h"

namespace {

constexpr char16_t kKernel32[] = u"KERNEL32.DLL";
constexpr char16_t kProductOptions[] = u"\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions";

// The library isHomeEdition holds while it runs; shared by every TssOSVer.
platform::LibHandle LibraryHandle = 0;

platform::IOSVersion& Versions() {
  return platform::Get<platform::IOSVersion>();
}

// Releases the held library at the end of isHomeEdition, also on an exception.
class HeldLibraryGuard {
 public:
  HeldLibraryGuard() = default;
  ~HeldLibraryGuard() {
    if (LibraryHandle != 0) platform::Get<platform::ILibrary>().Free(LibraryHandle);
    // Zeroed after the release, so that a later GetLibraryProc raises its exception instead of
    // using a freed handle.
    LibraryHandle = 0;
  }
  // A copy would free the library at its own end, while the first guard's scope still needs it.
  HeldLibraryGuard(const HeldLibraryGuard&) = delete;
  HeldLibraryGuard& operator=(const HeldLibraryGuard&) = delete;
};

String ReadProductType() {
  TRegistry registry;
  try {
    registry.OpenKeyReadOnly(kProductOptions);
    return registry.ReadString(u"ProductType");
  } catch (const Exception&) {
    // Empty text matches neither isNTServer nor isNTWorkstation, so the predicates that ask for a
    // product type are then false.
    return {};
  }
}

}  // namespace

platform::LibProc GetLibraryProc(StringView ProcName, StringView FileName) {
  if (LibraryHandle == 0) throw Exception(String(FileName) + u" ファイルがLoad出来ません。");
  const AnsiString name = StringToAnsi(ProcName);
  platform::LibProc proc = platform::Get<platform::ILibrary>().GetProc(LibraryHandle, name.c_str());
  if (!proc) throw Exception(String(FileName) + u" ファイルが壊れています。");
  return proc;
}

TssOSVer::TssOSVer() {
  std::memset(&VerInfo, 0, sizeof(VerInfo));
  // The size goes in after the zeroing, which would wipe it; the version query uses it to tell
  // which record layout it was given.
  VerInfo.dwOSVersionInfoSize = sizeof(VerInfo);
  // A failed query leaves the record zeroed: a system no predicate recognises.
  static_cast<void>(Versions().QueryVersion(VerInfo));

  std::memset(&VerInfoEx, 0, sizeof(VerInfoEx));
  if (isWinNT()) {
    const platform::UniqueLibrary kernel32(kKernel32);
    // Without this export the extended record stays zeroed and both service-pack numbers read 0.
    if (platform::LibProc getVersionEx = kernel32.Proc("GetVersionExW")) {
      VerInfoEx.dwOSVersionInfoSize = sizeof(VerInfoEx);
      static_cast<void>(Versions().CallGetVersionEx(getVersionEx, VerInfoEx));
    }
  }

  FProductType = ReadProductType();
}

bool TssOSVer::IsVersion(uint32_t Major, uint32_t Minor) const {
  return VerInfo.dwMajorVersion == Major && VerInfo.dwMinorVersion == Minor;
}

// The minor number counts only when the major numbers are equal, and the named version itself
// passes: against 6.1, both 6.1 and 10.0 pass and 6.0 fails.
bool TssOSVer::IsAbove(uint32_t Major, uint32_t Minor) const {
  return VerInfo.dwMajorVersion > Major ||
         (VerInfo.dwMajorVersion == Major && VerInfo.dwMinorVersion >= Minor);
}

bool TssOSVer::isWinNT() const {
  return VerInfo.dwPlatformId == platform::VER_PLATFORM_WIN32_NT_ID;
}

bool TssOSVer::isWin9x() const {
  return VerInfo.dwPlatformId == platform::VER_PLATFORM_WIN32_WINDOWS_ID;
}

bool TssOSVer::isWin95() const {
  return isWin9x() && VerInfo.dwMajorVersion == 4 && VerInfo.dwMinorVersion < 10;
}

// There is no upper bound, so version 4.90 satisfies both this and isWinME; to tell the two apart,
// test isWinME first.
bool TssOSVer::isWin98() const {
  return isWin9x() && VerInfo.dwMajorVersion >= 4 && VerInfo.dwMinorVersion >= 10;
}

bool TssOSVer::isWinME() const {
  return isWin9x() && VerInfo.dwMajorVersion >= 4 && VerInfo.dwMinorVersion >= 90;
}

bool TssOSVer::isOSR2() const {
  // On the 9x family the high word of the build number repeats the version, so only the low word
  // is compared: 0x04000457 gives 1111, which is above 1000.
  return isWin95() && (VerInfo.dwBuildNumber & 0xFFFF) > 1000;
}

bool TssOSVer::isWin2000() const {
  return isWinNT() && IsVersion(5, 0);
}

bool TssOSVer::isWinXP() const {
  return isWinNT() && IsVersion(5, 1);
}

bool TssOSVer::isWin2003() const {
  return isWinNT() && IsVersion(5, 2);
}

// From 6.0 on, a workstation and a server release share one version number, so the product type
// has to separate them; 6.0 is Vista here and Windows 2008 in isWin2008.
bool TssOSVer::isWinVista() const {
  return isWinNT() && isNTWorkstation() && IsVersion(6, 0);
}

bool TssOSVer::isWin2008() const {
  return isWinNT() && isNTServer() && IsVersion(6, 0);
}

bool TssOSVer::isWin7() const {
  return isWinNT() && isNTWorkstation() && IsVersion(6, 1);
}

bool TssOSVer::isWin2008R2() const {
  return isWinNT() && isNTServer() && IsVersion(6, 1);
}

bool TssOSVer::isWin8() const {
  return isWinNT() && isNTWorkstation() && IsVersion(6, 2);
}

bool TssOSVer::isWin2012() const {
  return isWinNT() && isNTServer() && IsVersion(6, 2);
}

bool TssOSVer::isWin8_1() const {
  return isWinNT() && isNTWorkstation() && IsVersion(6, 3);
}

bool TssOSVer::isWin2012R2() const {
  return isWinNT() && isNTServer() && IsVersion(6, 3);
}

bool TssOSVer::isNTServer() const {
  // A domain controller reports LANMANNT and counts as a server too.
  return SameTextAscii(FProductType, u"SERVERNT") || SameTextAscii(FProductType, u"LANMANNT");
}

bool TssOSVer::isNTWorkstation() const {
  return SameTextAscii(FProductType, u"WINNT");
}

// Includes Windows XP itself, as the other isAbove predicates include the release they name.
bool TssOSVer::isAboveWinXP() const {
  return IsAbove(5, 1);
}

bool TssOSVer::isAboveWinVista() const {
  return IsAbove(6, 0);
}

bool TssOSVer::isAboveWin7() const {
  return IsAbove(6, 1);
}

bool TssOSVer::isAboveWin8() const {
  return IsAbove(6, 2);
}

bool TssOSVer::isAboveWin8_1() const {
  return IsAbove(6, 3);
}

bool TssOSVer::isAboveWin10() const {
  return IsAbove(10, 0);
}

bool TssOSVer::isWinXPHome() const {
  return isWinXP() && isHomeEdition();
}

bool TssOSVer::isHomeEdition() const {
  if (!isAboveWinXP()) return false;
  LibraryHandle = platform::Get<platform::ILibrary>().Load(kKernel32);
  // Stands before the test for 0, which it tolerates: its destructor frees nothing when the load
  // failed.
  const HeldLibraryGuard guard;
  if (LibraryHandle == 0) return false;
  // Both look-ups stand outside the try block, so a missing export leaves this method as an
  // Exception rather than as false.
  const platform::LibProc verifyVersionInfo = GetLibraryProc(u"VerifyVersionInfoW", kKernel32);
  const platform::LibProc verSetConditionMask = GetLibraryProc(u"VerSetConditionMask", kKernel32);
  platform::TOSVersionInfoEx wanted;
  std::memset(&wanted, 0, sizeof(wanted));
  // The suite bit is the only field set, and the condition mask built below makes it the only one
  // compared.
  wanted.wSuiteMask = platform::VER_SUITE_PERSONAL_BIT;
  try {
    const uint64_t mask = Versions().CallVerSetConditionMask(
        verSetConditionMask, 0, platform::VER_SUITENAME_TYPE, platform::VER_AND_CONDITION);
    return Versions().CallVerifyVersionInfo(verifyVersionInfo, wanted, platform::VER_SUITENAME_TYPE,
                                            mask);
  } catch (const std::bad_alloc&) {
    // Running out of memory is no answer of the system's.
    throw;
  } catch (...) {
    return false;
  }
}

// Asks whether this process runs under WOW64, which is the case for a 32-bit program on 64-bit
// Windows. A missing export or a failed call gives false.
bool TssOSVer::is64bitOS() const {
  const platform::UniqueLibrary kernel32(kKernel32);
  const platform::LibProc isWow64Process = kernel32.Proc("IsWow64Process");
  if (!isWow64Process) return false;
  bool wow64 = false;
  return Versions().CallIsWow64Process(isWow64Process, wow64) && wow64;
}

int32_t TssOSVer::GetMajorVersion() const {
  return static_cast<int32_t>(VerInfo.dwMajorVersion);
}

int32_t TssOSVer::GetMinorVersion() const {
  return static_cast<int32_t>(VerInfo.dwMinorVersion);
}

int32_t TssOSVer::GetBuildNumber() const {
  // The whole value, without the masking that isOSR2 applies.
  return static_cast<int32_t>(VerInfo.dwBuildNumber);
}

String TssOSVer::GetCSDVersion() const {
  const StringView text(VerInfo.szCSDVersion, std::size(VerInfo.szCSDVersion));
  // When the array holds no NUL, find gives npos and substr keeps the full array.
  return String(text.substr(0, text.find(u'\0')));
}

int32_t TssOSVer::GetServicePackMajor() const {
  return VerInfoEx.wServicePackMajor;
}

int32_t TssOSVer::GetServicePackMinor() const {
  return VerInfoEx.wServicePackMinor;
}
