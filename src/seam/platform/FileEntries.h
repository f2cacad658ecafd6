// Single files and folders made and removed by path: the probes of the write check and the
// folders that are made one by one. Failures set the thread's last error
// (platform/ErrorState.h).
#pragma once

#include "base/ssText.h"

namespace platform {

class IFileEntries {
 public:
  virtual ~IFileEntries() = default;

  // Creates a new file for reading and writing and closes it at once; an existing file is never
  // opened or truncated. False with the last error set when it fails.
  virtual bool CreateNewFile(StringView path) = 0;
  // DeleteFileW, CreateDirectoryW (no security attributes) and RemoveDirectoryW; false with the
  // last error set when they fail.
  virtual bool EraseFile(StringView path) = 0;
  virtual bool MakeDirectory(StringView path) = 0;
  virtual bool EraseDirectory(StringView path) = 0;

  static IFileEntries& Native();
};

}  // namespace platform
