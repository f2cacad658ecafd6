#include <windows.h>

#include <algorithm>
#include <string>

#include "base/ssExcept.h"
#include "platform/FileSystem.h"
#include "win32/UniqueHandle.h"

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
  const win32::UniqueHandle target(
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!target) return INVALID_FILE_ATTRIBUTES;
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(target.Get(), &info) ? info.dwFileAttributes
                                                         : INVALID_FILE_ATTRIBUTES;
}

[[noreturn]] void RaiseReadError(StringView path, DWORD error) {
  throw EInOutError(Format(SFileReadError, {path, IntToStr(error)}));
}

class Win32FileSystem final : public IFileSystem {
 public:
  bool FileExists(StringView path) override {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  bool FileWritable(StringView path) override {
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return true;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) return false;
    // Denied to this user: an open for writing (which changes nothing) tells. A file another
    // program has open without sharing is busy, not denied.
    const std::wstring wide(path.begin(), path.end());
    const win32::UniqueHandle file(CreateFileW(
        wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file || GetLastError() != ERROR_ACCESS_DENIED;
  }
  bool DirectoryExists(StringView path) override {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  std::vector<uint8_t> ReadFileStart(StringView path, size_t count) override {
    const std::wstring wide(path.begin(), path.end());
    const win32::UniqueHandle file(CreateFileW(wide.c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) RaiseReadError(path, GetLastError());
    std::vector<uint8_t> bytes(count);
    size_t filled = 0;
    while (filled < count) {
      DWORD got = 0;
      const DWORD wanted = static_cast<DWORD>(std::min<size_t>(count - filled, 1u << 20));
      if (!ReadFile(file.Get(), bytes.data() + filled, wanted, &got, nullptr)) {
        RaiseReadError(path, GetLastError());
      }
      if (got == 0) break;
      filled += got;
    }
    bytes.resize(filled);
    return bytes;
  }
};

}  // namespace

IFileSystem& IFileSystem::Native() {
  static Win32FileSystem instance;
  return instance;
}

}  // namespace platform
