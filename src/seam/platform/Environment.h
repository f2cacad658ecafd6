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

// Shell folders by CSIDL number; the low byte of a CSIDL names the folder, the high one holds
// flags.
inline constexpr int32_t CSIDL_WINDOWS_ID = 0x24;
inline constexpr int32_t CSIDL_SYSTEM_ID = 0x25;
inline constexpr int32_t CSIDL_PROGRAM_FILES_ID = 0x26;
inline constexpr int32_t CSIDL_PROGRAM_FILESX86_ID = 0x2A;
inline constexpr int32_t CSIDL_PROGRAM_FILES_COMMON_ID = 0x2B;
inline constexpr int32_t CSIDL_PROGRAM_FILES_COMMONX86_ID = 0x2C;
inline constexpr int32_t CSIDL_FOLDER_BITS = 0x00FF;
inline constexpr int32_t CSIDL_FLAG_BITS = 0xFF00;

// FOLDERID_ProgramFilesX64 {6D809377-6AF0-444B-8957-A3773F02200E}: the 64-bit Program Files.
inline constexpr TGUID FOLDERID_PROGRAM_FILES_X64 = {
    0x6D809377, 0x6AF0, 0x444B, {0x89, 0x57, 0xA3, 0x77, 0x3F, 0x02, 0x20, 0x0E}};

class IEnvironment {
 public:
  virtual ~IEnvironment() = default;
  // GetEnvironmentVariableW into a buffer of `bufferSize` characters: the value, or empty when
  // the variable is not set, is empty, or does not fit the buffer with its terminating NUL.
  virtual String GetVariable(StringView name, uint32_t bufferSize) = 0;

  // SHGetFolderPathW with no owner window, no access token and flags 0, into a buffer of 261
  // characters: the result code (success is >= 0) and, on success, the text up to its first
  // NUL.
  [[nodiscard]] virtual int32_t CallSHGetFolderPath(LibProc shGetFolderPath, int32_t csidl,
                                                    String& path) = 0;
  // SHGetKnownFolderPath with flags 0 and no token: true and the text on success. The text's
  // buffer is released (CoTaskMemFree) on every outcome.
  [[nodiscard]] virtual bool CallSHGetKnownFolderPath(LibProc shGetKnownFolderPath,
                                                      const TGUID& folderId, String& path) = 0;

  static IEnvironment& Native();
};

}  // namespace platform
