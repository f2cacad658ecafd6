#include "wineprefix/WinePrefix.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include "unixio/SafeWay.h"
#include "unixio/SystemCalls.h"
#include "unixio/UnixFile.h"

namespace platform::posix {

namespace fs = std::filesystem;

fs::path PrefixPathFromEnvironment() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / ".wine";
}

OpenedPrefix::OpenedPrefix(fs::path given, FileDescriptor folder)
    : given_(std::move(given)),
      folder_(std::move(folder)),
      root_("/proc/self/fd/" + std::to_string(folder_.get())) {}

namespace {

std::mutex gPrefixLock;
std::shared_ptr<const OpenedPrefix> gPrefix;
// Folders whose way root found trusted and that no one else may write: only root can change them
// or the way to them, so a name in one needs a new walk only when it is a link; and a name found
// no link in one stays so. A run reads one settings file section by section; its way is walked
// once.
std::unordered_set<std::string> gClosedFolders;
std::unordered_set<std::string> gNoLinks;
// The folders root's walks passed, where later walks start.
WayAnchors gAnchors;

std::shared_ptr<const OpenedPrefix> PrefixInUse() {
  std::lock_guard<std::mutex> lock(gPrefixLock);
  return gPrefix;
}

}  // namespace

void UsePrefix(std::shared_ptr<const OpenedPrefix> prefix) {
  std::lock_guard<std::mutex> lock(gPrefixLock);
  gPrefix = std::move(prefix);
  gClosedFolders.clear();
  gNoLinks.clear();
  gAnchors = WayAnchors();
}

fs::path WinePrefixDir() {
  if (const auto prefix = PrefixInUse()) return prefix->Root();
  return PrefixPathFromEnvironment();
}

PrefixFile PrefixFileOf(const char* file) {
  const auto prefix = PrefixInUse();
  const fs::path folder = prefix ? prefix->Root() : PrefixPathFromEnvironment();
  const fs::path given = prefix ? prefix->Given() : folder;
  return PrefixFile{folder / file, Utf8ToString((given / file).string())};
}

FileDescriptor OpenPrefixFileToRead(const PrefixFile& file, struct stat& st) {
  if (!MayUseWay(file.path)) RaiseReadError(file.name, errno);
  FileDescriptor fd = OpenFile(file.path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (!fd.valid()) {
    if (errno == ENOENT) return fd;
    RaiseReadError(file.name, errno);
  }
  if (Sys().fstat(fd.get(), &st) != 0) RaiseReadError(file.name, errno);
  if (!S_ISREG(st.st_mode)) RaiseReadError(file.name, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  return fd;
}

bool MayUseWay(const fs::path& path) {
  if (Sys().geteuid() != 0) return true;
  const std::string folder = path.parent_path().string();
  {
    std::lock_guard<std::mutex> lock(gPrefixLock);
    if (gNoLinks.contains(path.native())) return true;
    struct stat st {};
    if (gClosedFolders.contains(folder)) {
      if (Sys().fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
      if (!S_ISLNK(st.st_mode)) {
        gNoLinks.insert(path.native());
        return true;
      }
    }
  }
  const auto prefix = PrefixInUse();
  std::optional<WayAnchor> anchor;
  WayAnchors learned;
  {
    std::lock_guard<std::mutex> lock(gPrefixLock);
    anchor = gAnchors.Deepest(path.native());
  }
  if (!anchor && prefix) {
    anchor = WayAnchor::Of(prefix->Root().string(), FileDescriptor(Sys().dupCloexec(prefix->Fd())));
  }
  const WayCheck way = CheckWay(path, TrustedOwners{}, std::move(anchor), &learned);
  if (way.error == EACCES) {
    errno = EACCES;
    return false;
  }
  std::lock_guard<std::mutex> lock(gPrefixLock);
  if (way.error == 0 && way.closedFolder && path.is_absolute()) gClosedFolders.insert(folder);
  learned.MoveTo(gAnchors);
  return true;
}

}  // namespace platform::posix
