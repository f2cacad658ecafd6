// Files and folders, named by Windows paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/ssText.h"

namespace platform {

// The text of an input/output error: the file and the system's error code.
inline constexpr char16_t SFileReadError[] = u"ファイル '%s' を読み込めません (エラー %d)";

class IFileSystem {
 public:
  virtual ~IFileSystem() = default;
  // True only for an existing file (a link counts when its target is a file); false for a
  // folder or nothing.
  virtual bool FileExists(StringView path) = 0;
  // True only for an existing folder.
  virtual bool DirectoryExists(StringView path) = 0;
  // False for an existing file that this program may not write: read-only, or denied to the
  // user. True otherwise, also for a file that does not exist.
  virtual bool FileWritable(StringView path) = 0;
  // Opens the file for reading only and reads up to `count` bytes from its start: fewer when the
  // file is shorter. A file that cannot be opened or read raises EInOutError with
  // SFileReadError.
  virtual std::vector<uint8_t> ReadFileStart(StringView path, size_t count) = 0;

  static IFileSystem& Native();
};

}  // namespace platform
