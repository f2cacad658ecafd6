// Version queries: the version records of the operating system, and the calls of the version
// functions that callers look up at run time in "KERNEL32.DLL" (through ILibrary).
#pragma once

#include <cstdint>

#include "platform/Library.h"

namespace platform {

// The basic version record (OSVERSIONINFOW): 276 bytes.
struct TOSVersionInfo {
  uint32_t dwOSVersionInfoSize;
  uint32_t dwMajorVersion;
  uint32_t dwMinorVersion;
  uint32_t dwBuildNumber;
  uint32_t dwPlatformId;
  char16_t szCSDVersion[128];
};
static_assert(sizeof(TOSVersionInfo) == 276);

// The extended version record (OSVERSIONINFOEXW): 284 bytes.
struct TOSVersionInfoEx {
  uint32_t dwOSVersionInfoSize;
  uint32_t dwMajorVersion;
  uint32_t dwMinorVersion;
  uint32_t dwBuildNumber;
  uint32_t dwPlatformId;
  char16_t szCSDVersion[128];
  uint16_t wServicePackMajor;
  uint16_t wServicePackMinor;
  uint16_t wSuiteMask;
  uint8_t wProductType;
  uint8_t wReserved;
};
static_assert(sizeof(TOSVersionInfoEx) == 284);

// Platform ids, condition types and suite bits as the version functions define them.
inline constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS_ID = 1;
inline constexpr uint32_t VER_PLATFORM_WIN32_NT_ID = 2;
inline constexpr uint32_t VER_SUITENAME_TYPE = 0x40;
inline constexpr uint8_t VER_AND_CONDITION = 6;
inline constexpr uint16_t VER_SUITE_PERSONAL_BIT = 0x200;

class IOSVersion {
 public:
  virtual ~IOSVersion() = default;
  // GetVersionExW on the basic record whose size field the caller has set; false when it fails.
  [[nodiscard]] virtual bool QueryVersion(TOSVersionInfo& info) = 0;

  // Calls of functions looked up in "KERNEL32.DLL", each given the address found there.
  // GetVersionExW on the extended record.
  [[nodiscard]] virtual bool CallGetVersionEx(LibProc getVersionEx, TOSVersionInfoEx& info) = 0;
  // VerSetConditionMask: the mask with the condition set for each type bit.
  virtual uint64_t CallVerSetConditionMask(LibProc verSetConditionMask, uint64_t conditionMask,
                                           uint32_t typeMask, uint8_t condition) = 0;
  // VerifyVersionInfoW: true when the system meets every condition.
  [[nodiscard]] virtual bool CallVerifyVersionInfo(LibProc verifyVersionInfo,
                                                   TOSVersionInfoEx& info, uint32_t typeMask,
                                                   uint64_t conditionMask) = 0;
  // IsWow64Process for the current process: false when the call fails, else `wow64` is set to
  // whether this (32-bit) program runs on a 64-bit system.
  [[nodiscard]] virtual bool CallIsWow64Process(LibProc isWow64Process, bool& wow64) = 0;

  static IOSVersion& Native();
};

}  // namespace platform
