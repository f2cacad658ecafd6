/*
 * Translates errno values into Windows error codes through stateless switches, one for each family
 * of calls. The settings-write and new-file mappings handle their own cases first and pass the
 * rest to FileOpErrorCode, so a change there reaches all three. Only SettingsWriteErrorCode
 * accepts 0 as success; the others turn it into an error code, so they are for failures only.
 */
#include "portable/ErrnoCodes.h"

#include <cerrno>

#include "platform/WinError.h"

namespace platform::posix {

uint32_t FileReadErrorCode(int error) {
  switch (error) {
    case ENOENT:
      return winerror::kFileNotFound;
    case ENOTDIR:
      return winerror::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return winerror::kAccessDenied;
    case EFBIG:
      return winerror::kFileTooLarge;
    default:
      return winerror::kReadFault;
  }
}

uint32_t FileOpErrorCode(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return winerror::kPathNotFound;
    case EACCES:
    case EPERM:
      return winerror::kAccessDenied;
    case EROFS:
      return winerror::kWriteProtect;
    case EEXIST:
      return winerror::kAlreadyExists;
    case ENOTEMPTY:
      return winerror::kDirNotEmpty;
    case ENOSPC:
      return winerror::kDiskFull;
    default:
      return winerror::kGenFailure;
  }
}

uint32_t SettingsWriteErrorCode(int error) {
  switch (error) {
    // Success has to be caught here, since FileOpErrorCode would turn 0 into kGenFailure.
    case 0:
      return 0;
    case EBUSY:
      return winerror::kLockViolation;
    case EIO:
      return winerror::kUnexpNetErr;
    case ETIMEDOUT:
      return winerror::kSemTimeout;
    case ENOTCONN:
    case ECONNRESET:
    case ECONNABORTED:
#ifdef ESTALE
    // Not every platform defines this errno, and without the guard the label would not compile
    // there.
    case ESTALE:
#endif
      return winerror::kNetnameDeleted;
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
      return winerror::kNetworkUnreachable;
#ifdef EDQUOT
    case EDQUOT:
      return winerror::kDiskFull;
#endif
    case EFBIG:
      return winerror::kFileTooLarge;
    case EISDIR:
      return winerror::kAccessDenied;
    case EINVAL:
      return winerror::kInvalidParameter;
    default:
      // ENOSPC, for example, gets kDiskFull from there, the same answer as EDQUOT above.
      return FileOpErrorCode(error);
  }
}

uint32_t CreateNewFileErrorCode(int error) {
  return error == EEXIST ? winerror::kFileExists : FileOpErrorCode(error);
}

uint32_t LibraryLoadErrorCode(int error) {
  return error == ENOEXEC ? winerror::kBadExeFormat : winerror::kModNotFound;
}

uint32_t AclErrorCode(int error) {
  switch (error) {
    case ENOENT:
      return winerror::kFileNotFound;
    case ENOTDIR:
      return winerror::kPathNotFound;
    case EACCES:
    case EPERM:
    // Unlike in FileOpErrorCode, a read-only file system is not told apart from refused access.
    case EROFS:
      return winerror::kAccessDenied;
    case ENOMEM:
      return winerror::kNotEnoughMemory;
    case ENOTSUP:
      return winerror::kNotSupported;
    case EINVAL:
      return winerror::kInvalidParameter;
    default:
      // The errno stays in the low bits: 34 comes back as the mask with 34 in it.
      return winerror::kApplicationErrorMask | static_cast<uint32_t>(error);
  }
}

}  // namespace platform::posix
