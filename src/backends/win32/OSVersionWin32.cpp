// Version queries through GetVersionExW, and the calls of the version functions found in
// "KERNEL32.DLL".
#include <windows.h>

#include "platform/OSVersion.h"

namespace platform {
namespace {

static_assert(sizeof(TOSVersionInfo) == sizeof(OSVERSIONINFOW));
static_assert(sizeof(TOSVersionInfoEx) == sizeof(OSVERSIONINFOEXW));

using GetVersionExProc = BOOL WINAPI(OSVERSIONINFOEXW*);
using VerSetConditionMaskProc = ULONGLONG WINAPI(ULONGLONG, DWORD, BYTE);
using VerifyVersionInfoProc = BOOL WINAPI(OSVERSIONINFOEXW*, DWORD, DWORDLONG);
using IsWow64ProcessProc = BOOL WINAPI(HANDLE, BOOL*);

class Win32OSVersion final : public IOSVersion {
 public:
  bool QueryVersion(TOSVersionInfo& info) override {
    // Deprecated for new programs, which is why the tool's manifest names the systems it knows:
    // with it the function reports the true version up to Windows 10.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)) != FALSE;
#pragma GCC diagnostic pop
  }

  bool CallGetVersionEx(LibProc getVersionEx, TOSVersionInfoEx& info) override {
    return As<GetVersionExProc>(getVersionEx)(reinterpret_cast<OSVERSIONINFOEXW*>(&info)) != FALSE;
  }

  uint64_t CallVerSetConditionMask(LibProc verSetConditionMask, uint64_t conditionMask,
                                   uint32_t typeMask, uint8_t condition) override {
    return As<VerSetConditionMaskProc>(verSetConditionMask)(conditionMask, typeMask, condition);
  }

  bool CallVerifyVersionInfo(LibProc verifyVersionInfo, TOSVersionInfoEx& info, uint32_t typeMask,
                             uint64_t conditionMask) override {
    return As<VerifyVersionInfoProc>(verifyVersionInfo)(reinterpret_cast<OSVERSIONINFOEXW*>(&info),
                                                        typeMask, conditionMask) != FALSE;
  }

  bool CallIsWow64Process(LibProc isWow64Process, bool& wow64) override {
    BOOL flag = FALSE;
    if (!As<IsWow64ProcessProc>(isWow64Process)(GetCurrentProcess(), &flag)) return false;
#ifdef _WIN64
    // A 64-bit build runs only on a 64-bit system, where the shipped 32-bit build would run
    // under WOW64: answer as that build.
    wow64 = true;
#else
    wow64 = flag != FALSE;
#endif
    return true;
  }
};

}  // namespace

IOSVersion& IOSVersion::Native() {
  static IOSVersion& instance = *new Win32OSVersion;
  return instance;
}

}  // namespace platform
