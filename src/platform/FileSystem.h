// Files and folders, named by Windows paths.
#pragma once

#include "common/ssText.h"

namespace platform {

class IFileSystem {
 public:
  virtual ~IFileSystem() = default;
  // True only for an existing file (a link counts when its target is a file); false for a
  // folder or nothing.
  virtual bool FileExists(StringView path) = 0;
  // True only for an existing folder.
  virtual bool DirectoryExists(StringView path) = 0;

  static IFileSystem& Native();
};

}  // namespace platform
