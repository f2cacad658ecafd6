#include <windows.h>

#include <string>

#include "platform/FileSystem.h"

namespace platform {
namespace {

// The attributes of what the path names, links followed to their target; INVALID_FILE_ATTRIBUTES
// when there is nothing there. GetFileAttributesW alone describes a link itself, so a link to a
// missing file would pass for a file.
DWORD AttributesOf(StringView path) {
  // The API reads up to the first NUL, as for any path given to Windows.
  const std::wstring wide(path.begin(), path.end());
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return attributes;
  }
  const HANDLE target =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL known = GetFileInformationByHandle(target, &info);
  CloseHandle(target);
  return known ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

class Win32FileSystem final : public IFileSystem {
 public:
  bool FileExists(StringView path) override {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  bool DirectoryExists(StringView path) override {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
};

}  // namespace

IFileSystem& IFileSystem::Native() {
  static Win32FileSystem instance;
  return instance;
}

}  // namespace platform
