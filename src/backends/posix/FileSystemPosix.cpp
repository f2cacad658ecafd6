// Files and folders of the Wine prefix, named by Windows paths.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/FileSystem.h"
#include "posix/UnixFile.h"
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
    // A drive that does not exist: Wine finds no file there.
    if (!unixPath) posix::RaiseReadError(path, ENOENT);
    const posix::FileDescriptor fd(::open(unixPath->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) posix::RaiseReadError(path, posix::OpenError(*unixPath, errno));
    std::string bytes;
    if (!posix::ReadUpTo(fd.get(), count, bytes)) posix::RaiseReadError(path, errno);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
};

}  // namespace

IFileSystem& IFileSystem::Native() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace platform
