// Files and folders of the Wine prefix, named by Windows paths.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/FileSystem.h"
#include "unixio/SystemCalls.h"
#include "unixio/UnixFile.h"
#include "wineprefix/PrefixPaths.h"

namespace platform {
namespace {

// Whether the Windows path names something that passes `test`, links followed; false when it
// cannot be found or read.
bool Names(StringView path, bool (*test)(const std::filesystem::path&)) {
  const auto unixPath = posix::ToUnixPath(path);
  return unixPath && test(*unixPath);
}

class PosixFileSystem final : public IFileSystem {
 public:
  bool FileExists(StringView path) override {
    // A trailing separator names a folder; Windows finds no file by it.
    if (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) return false;
    return Names(path, posix::IsRegularFile);
  }
  bool DirectoryExists(StringView path) override { return Names(path, posix::IsDirectory); }
  bool FileWritable(StringView path) override {
    const auto unixPath = posix::ToUnixPath(path);
    struct stat st {};
    if (!unixPath || posix::Sys().stat(unixPath->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return true;
    }
    return posix::WritableFile(*unixPath, st);
  }
  std::vector<uint8_t> ReadFileStart(StringView path, size_t count) override {
    const auto unixPath = posix::ToUnixPath(path);
    // A drive that does not exist: Wine finds no file there. A way root does not trust: none it
    // may read.
    if (!unixPath) posix::RaiseReadError(path, errno == EACCES ? EACCES : ENOENT);
    const posix::FileDescriptor fd = posix::OpenFile(*unixPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (!fd.valid()) posix::RaiseReadError(path, posix::OpenError(*unixPath, errno));
    // A FIFO, socket or device is refused at once, never read as a short file.
    struct stat st {};
    if (posix::Sys().fstat(fd.get(), &st) != 0) posix::RaiseReadError(path, errno);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) posix::RaiseReadError(path, EINVAL);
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
