// The Windows error codes that stand for errno values, one mapping for each family of Windows
// functions: the same errno reaches a program as different codes depending on the function that
// met it, and each mapping keeps the answers Windows gives under Wine for its family.
#pragma once

#include <cstdint>

namespace platform::posix {

// ReadFile and what reads a whole file through it (GetPrivateProfileString, the file service's
// reads): the file itself is named, so ENOENT is a file not found (a missing folder on the way
// comes as ENOTDIR, see OpenError); a folder opened as a file is access denied; a file beyond
// what the reader takes is too large; any other failure is a read fault.
uint32_t FileReadErrorCode(int error);

// The functions on a name in a folder and on a drive's root: DeleteFile, CreateDirectory,
// RemoveDirectory, FindFirstFile, GetDiskFreeSpace(Ex) and SetVolumeLabel. Their callers tell a
// missing last name apart themselves, so ENOENT here is a folder on the way missing, a path not
// found; a read-only file system is write-protected; anything unforeseen a general failure.
uint32_t FileOpErrorCode(int error);

// A settings file's write, as a Windows run meets the same failure: the turn that another held
// past the wait is the lock violation LockFileEx answers there; a file server that fails, stops
// answering or has gone is the network's error; a file too large, a folder, a quota and a value
// that would not read back are named as Windows names them; the rest as FileOpErrorCode. (Some
// of a file server's errno values exist only on Linux.)
uint32_t SettingsWriteErrorCode(int error);

// CreateFile making a new file: as FileOpErrorCode, but a name already taken is
// ERROR_FILE_EXISTS, where CreateDirectory answers ERROR_ALREADY_EXISTS.
uint32_t CreateNewFileErrorCode(int error);

// LoadLibrary: ENOEXEC, a file that is there but no library of this system, is a bad executable
// format; anything else (nothing there, a folder, no access) is a module not found.
uint32_t LibraryLoadErrorCode(int error);

// QOR_AddAce of the family's access-rights library: the codes its Windows build gets from the
// security functions for the same failures (a read-only file system refuses access, a file system
// without ACLs is not supported); any other errno under the application bit, so that the caller
// can still read it.
uint32_t AclErrorCode(int error);

}  // namespace platform::posix
