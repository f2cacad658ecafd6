// Single files and folders of the Wine prefix made and removed through the system-call table,
// failing with the codes Windows gives under Wine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileEntries.h"
#include "platform/WinError.h"
#include "portable/ErrnoCodes.h"
#include "posix/LastError.h"
#include "unixio/SystemCalls.h"
#include "unixio/UnixFile.h"
#include "wineprefix/PrefixPaths.h"

namespace platform {
namespace {

namespace winerror = platform::winerror;

// Runs the operation on the Unix path; a missing last component fails with `missingCode`.
bool OnUnixPath(StringView path, int (*operation)(const char*), uint32_t missingCode) {
  const auto unixPath = posix::ToUnixPath(path);
  if (!unixPath) return posix::FailWith(winerror::kPathNotFound);
  if (operation(unixPath->c_str()) == 0) return true;
  const int error = errno;
  const bool parentExists = posix::IsDirectory(unixPath->parent_path());
  return posix::FailWith(error == ENOENT && parentExists ? missingCode
                                                         : posix::FileOpErrorCode(error));
}

class PosixFileEntries final : public IFileEntries {
 public:
  bool CreateNewFile(StringView path) override {
    const auto unixPath = posix::ToUnixPath(path);
    if (!unixPath) return posix::FailWith(winerror::kPathNotFound);
    const posix::FileDescriptor fd =
        posix::OpenFile(*unixPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd.valid() || posix::FailWith(posix::CreateNewFileErrorCode(errno));
  }
  bool EraseFile(StringView path) override {
    return OnUnixPath(
        path, [](const char* p) { return posix::Sys().unlinkat(AT_FDCWD, p, 0); },
        winerror::kFileNotFound);
  }
  bool MakeDirectory(StringView path) override {
    return OnUnixPath(
        path, [](const char* p) { return posix::Sys().mkdir(p, 0777); }, winerror::kPathNotFound);
  }
  bool EraseDirectory(StringView path) override {
    return OnUnixPath(
        path, [](const char* p) { return posix::Sys().rmdir(p); }, winerror::kFileNotFound);
  }
};

}  // namespace

IFileEntries& IFileEntries::Native() {
  static IFileEntries& instance = *new PosixFileEntries;
  return instance;
}

}  // namespace platform
