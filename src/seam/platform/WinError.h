// The Windows error codes the services report (as GetLastError answers them) and the units
// interpret, named once for every platform. The names are the system's own, without its macros.
#pragma once

#include <cstdint>

namespace platform::winerror {

inline constexpr uint32_t kInvalidFunction = 1;
inline constexpr uint32_t kFileNotFound = 2;
inline constexpr uint32_t kPathNotFound = 3;
inline constexpr uint32_t kAccessDenied = 5;
inline constexpr uint32_t kNotEnoughMemory = 8;
inline constexpr uint32_t kInvalidDrive = 15;
inline constexpr uint32_t kWriteProtect = 19;
inline constexpr uint32_t kNoMoreFiles = 18;
inline constexpr uint32_t kNotReady = 21;
inline constexpr uint32_t kWriteFault = 29;
inline constexpr uint32_t kReadFault = 30;
inline constexpr uint32_t kGenFailure = 31;
inline constexpr uint32_t kSharingViolation = 32;
inline constexpr uint32_t kLockViolation = 33;
inline constexpr uint32_t kHandleDiskFull = 39;
inline constexpr uint32_t kNotSupported = 50;
inline constexpr uint32_t kRemNotList = 51;
inline constexpr uint32_t kBadNetpath = 53;
inline constexpr uint32_t kNetworkBusy = 54;
inline constexpr uint32_t kUnexpNetErr = 59;
inline constexpr uint32_t kNetnameDeleted = 64;
inline constexpr uint32_t kNetworkAccessDenied = 65;
inline constexpr uint32_t kBadNetName = 67;
inline constexpr uint32_t kFileExists = 80;
inline constexpr uint32_t kInvalidParameter = 87;
inline constexpr uint32_t kDiskFull = 112;
inline constexpr uint32_t kSemTimeout = 121;
inline constexpr uint32_t kModNotFound = 126;
inline constexpr uint32_t kProcNotFound = 127;
inline constexpr uint32_t kDirNotEmpty = 145;
inline constexpr uint32_t kAlreadyExists = 183;
inline constexpr uint32_t kBadExeFormat = 193;
inline constexpr uint32_t kFileTooLarge = 223;
inline constexpr uint32_t kNoMediaInDrive = 1112;
inline constexpr uint32_t kBadDevice = 1200;
inline constexpr uint32_t kNetworkUnreachable = 1231;
inline constexpr uint32_t kNoSuchGroup = 1319;
inline constexpr uint32_t kNotConnected = 2250;

// The bit that marks a code as an application's own rather than the system's.
inline constexpr uint32_t kApplicationErrorMask = 0x20000000;

// The HRESULT that carries a Windows error code, as the shell functions answer a failure; no
// error is success.
constexpr int32_t HresultFromWin32(uint32_t code) {
  return code == 0 ? 0 : static_cast<int32_t>(0x80070000u | (code & 0xFFFFu));
}

}  // namespace platform::winerror
