// Single files and folders made and removed through the Windows API.
#include <windows.h>

#include "platform/FileEntries.h"
#include "win32/UniqueHandle.h"
#include "win32/WideText.h"

namespace platform {
namespace {

using win32::Wide;

class Win32FileEntries final : public IFileEntries {
 public:
  bool CreateNewFile(StringView path) override {
    // CREATE_NEW fails when the name is already taken, so an existing file is never emptied or
    // overwritten. The handle closes on return and leaves a file of zero bytes.
    const win32::UniqueHandle file(CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                               nullptr));
    return static_cast<bool>(file);
  }
  bool EraseFile(StringView path) override { return DeleteFileW(Wide(path).c_str()) != 0; }
  bool MakeDirectory(StringView path) override {
    return CreateDirectoryW(Wide(path).c_str(), nullptr) != 0;
  }
  // Windows removes only an empty folder; one that still has entries stays, and the answer is
  // false.
  bool EraseDirectory(StringView path) override {
    return RemoveDirectoryW(Wide(path).c_str()) != 0;
  }
};

}  // namespace

IFileEntries& IFileEntries::Native() {
  static Win32FileEntries instance;
  return instance;
}

}  // namespace platform
