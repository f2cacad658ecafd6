#include "posix/WinePrefix.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "posix/NameCase.h"
#include "posix/UnixFile.h"
#include "posix/WineDrives.h"

namespace platform::posix {
namespace {

namespace fs = std::filesystem;

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

// The Unix name in `folder` that the Windows name `name` stands for: the name itself when such
// an entry exists, else an entry equal to it without regard to case (the first in byte order when
// several are), else the name as given.
std::string FindEntry(const fs::path& folder, StringView name) {
  std::string given = StringToUtf8(name);
  if (NameExists(folder / given)) return given;
  const String wanted = UpcaseName(name);
  std::optional<std::string> found;
  const Folder entries(folder);
  if (!entries.Valid()) return given;
  while (const dirent* entry = entries.Next()) {
    if (IsDotEntry(entry->d_name)) continue;
    std::string entryName = entry->d_name;
    if (UpcaseName(Utf8ToString(entryName)) == wanted && (!found || entryName < *found)) {
      found = std::move(entryName);
    }
  }
  return found ? *found : given;
}

// A folder reached by walking names down from a drive root; ".." takes the last name off but
// never the root, as on Windows.
class Walk {
 public:
  explicit Walk(fs::path root) : path_(std::move(root)) {}

  // The walk from `root` down to `path`, which lies below it.
  static Walk Down(const fs::path& root, const fs::path& path) {
    Walk walk(root);
    for (const fs::path& name : path.lexically_relative(root)) {
      if (name != ".") walk.Enter(name.string());
    }
    return walk;
  }

  void Step(StringView component) {
    if (component.empty() || component == u".") return;
    if (component == u"..") {
      Leave();
    } else {
      Enter(FindEntry(path_, component));
    }
  }

  const fs::path& Path() const { return path_; }

 private:
  void Enter(const std::string& name) {
    path_ /= name;
    ++depth_;
  }
  void Leave() {
    if (depth_ == 0) return;
    path_ = path_.parent_path();
    --depth_;
  }

  fs::path path_;
  size_t depth_ = 0;
};

struct CurrentDirectory {
  fs::path path;
  std::optional<DriveLocation> drive;
};

std::optional<CurrentDirectory> GetCurrentDirectory() {
  std::optional<fs::path> path = CurrentFolder();
  if (!path) return std::nullopt;
  auto drive = DriveHolding(*path);
  return CurrentDirectory{std::move(*path), std::move(drive)};
}

// The walk from the current directory: ".." holds at the root of its drive. A directory that no
// drive holds is unreachable from Windows paths above it, so ".." holds there.
Walk FromCurrentDirectory(const CurrentDirectory& current) {
  return current.drive ? Walk::Down(current.drive->root, current.path) : Walk(current.path);
}

// Where a path starts walking, and the part of it left to walk.
std::optional<std::pair<Walk, StringView>> StartOf(StringView path) {
  // "\\?\X:\..." is the same file as "X:\..."; other device paths and network paths have no
  // place in a prefix.
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    constexpr StringView kLocalDevice = u"\\\\?\\";
    const StringView inner =
        path.starts_with(kLocalDevice) ? path.substr(kLocalDevice.size()) : StringView();
    if (inner.size() < 3 || inner[1] != u':' || !IsSeparator(inner[2])) return std::nullopt;
    path = inner;
  }
  if (path.size() >= 2 && path[1] == u':') {
    const auto root = DriveRoot(path[0]);
    if (!root) return std::nullopt;
    const StringView rest = path.substr(2);
    if (rest.empty() || !IsSeparator(rest[0])) {
      // "X:name": the current directory when it lies on that drive, else the drive's root, as
      // a process that never changed directory on that drive sees it.
      const auto current = GetCurrentDirectory();
      if (current && current->drive && current->drive->root == *root) {
        return std::pair(FromCurrentDirectory(*current), rest);
      }
    }
    return std::pair(Walk(*root), rest);
  }
  const auto current = GetCurrentDirectory();
  if (IsSeparator(path[0])) {
    if (current && current->drive) return std::pair(Walk(current->drive->root), path);
    const auto root = DriveRoot(u'C');
    if (!root) return std::nullopt;
    return std::pair(Walk(*root), path);
  }
  if (!current) return std::nullopt;
  return std::pair(FromCurrentDirectory(*current), path);
}

}  // namespace

fs::path WinePrefixDir() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / ".wine";
}

std::optional<fs::path> ToUnixPath(StringView windowsPath) {
  // Windows reads a path up to its first NUL.
  const StringView path = windowsPath.substr(0, windowsPath.find(u'\0'));
  if (path.empty()) return std::nullopt;
  auto start = StartOf(path);
  if (!start) return std::nullopt;
  auto& [walk, rest] = *start;
  size_t begin = 0;
  while (begin <= rest.size()) {
    size_t end = begin;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    walk.Step(rest.substr(begin, end - begin));
    begin = end + 1;
  }
  return walk.Path();
}

}  // namespace platform::posix
