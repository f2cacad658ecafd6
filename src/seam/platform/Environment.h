// Environment variables, and the calls of the shell-folder functions that callers look up at run
// time ("SHGetFolderPathW" in "SHFolder.DLL", "SHGetKnownFolderPath" in "shell32.dll").
#pragma once

#include <cstdint>

#include "base/ssText.h"
#include "platform/Library.h"

namespace platform {

// A GUID as the system lays it out (KNOWNFOLDERID).
struct TGUID {
  uint32_t D1;
  uint16_t D2;
  uint16_t D3;
  uint8_t D4[8];
};
static_assert(sizeof(TGUID) == 16);

class IEnvironment {
 public:
  virtual ~IEnvironment() = default;
  // GetEnvironmentVariableW into a buffer of `bufferSize` characters: the value, or empty when
  // the variable is not set, is empty, or does not fit the buffer with its terminating NUL.
  virtual String GetVariable(StringView name, uint32_t bufferSize) = 0;

  // SHGetFolderPathW with no owner window, no access token and flags 0, into a buffer of 261
  // characters: the result code (success is >= 0) and, on success, the text up to its first
  // NUL.
  virtual int32_t CallSHGetFolderPath(LibProc shGetFolderPath, int32_t csidl, String& path) = 0;
  // SHGetKnownFolderPath with flags 0 and no token: true and the text on success. The text's
  // buffer is released (CoTaskMemFree) on every outcome.
  virtual bool CallSHGetKnownFolderPath(LibProc shGetKnownFolderPath, const TGUID& folderId,
                                        String& path) = 0;

  static IEnvironment& Native();
};

}  // namespace platform
