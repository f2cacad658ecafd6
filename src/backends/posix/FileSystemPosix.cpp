// Files and folders of the Wine prefix, named by Windows paths.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/ssExcept.h"
#include "platform/FileSystem.h"
#include "posix/WinePrefix.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The type of what the path names, links followed; none when it cannot be found or read.
fs::file_type TypeOf(StringView path) {
  const auto unixPath = posix::ToUnixPath(path);
  if (!unixPath) return fs::file_type::none;
  std::error_code ec;
  const fs::file_status status = fs::status(*unixPath, ec);
  return ec ? fs::file_type::none : status.type();
}

// The Windows error code that stands for an errno value.
int WindowsErrorCode(int error) {
  switch (error) {
    case ENOENT:
      return 2;  // ERROR_FILE_NOT_FOUND
    case ENOTDIR:
      return 3;  // ERROR_PATH_NOT_FOUND
    case EACCES:
    case EPERM:
    case EISDIR:
      return 5;  // ERROR_ACCESS_DENIED
    default:
      return 30;  // ERROR_READ_FAULT
  }
}

[[noreturn]] void RaiseReadError(StringView path, int error) {
  throw EInOutError(Format(SFileReadError, {path, IntToStr(WindowsErrorCode(error))}));
}

class PosixFileSystem final : public IFileSystem {
 public:
  bool FileExists(StringView path) override {
    // A trailing separator names a folder; Windows finds no file by it.
    if (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) return false;
    return TypeOf(path) == fs::file_type::regular;
  }
  bool DirectoryExists(StringView path) override {
    return TypeOf(path) == fs::file_type::directory;
  }
  std::vector<uint8_t> ReadFileStart(StringView path, size_t count) override {
    const auto unixPath = posix::ToUnixPath(path);
    if (!unixPath) RaiseReadError(path, ENOENT);
    const int fd = ::open(unixPath->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) RaiseReadError(path, errno);
    std::vector<uint8_t> bytes(count);
    size_t filled = 0;
    while (filled < count) {
      const ssize_t got = ::read(fd, bytes.data() + filled, count - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        const int error = errno;
        ::close(fd);
        RaiseReadError(path, error);
      }
      if (got == 0) break;
      filled += static_cast<size_t>(got);
    }
    ::close(fd);
    bytes.resize(filled);
    return bytes;
  }
};

}  // namespace

IFileSystem& IFileSystem::Native() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace platform
