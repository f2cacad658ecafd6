#include "wineprefix/PrefixPaths.h"

#include <string>
#include <utility>
#include <vector>

#include "portable/WindowsPath.h"
#include "unixio/UnixFile.h"
#include "wineprefix/FolderIndex.h"
#include "wineprefix/WineDrives.h"
#include "wineprefix/WinePrefix.h"

namespace platform::posix {
namespace {

namespace fs = std::filesystem;

// The Unix name in `folder` that the Windows name `name` stands for: the name itself when such
// an entry exists, else an entry equal to it without regard to case (the first in byte order when
// several are), else the name as given.
std::string FindEntry(const fs::path& folder, StringView name) {
  std::string given = StringToUtf8(name);
  if (NameExists(folder / given)) return given;
  return FindNameWithoutCase(folder, name).value_or(given);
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

  void Enter(const std::string& name) {
    path_ /= name;
    ++depth_;
  }
  void Leave() {
    if (depth_ == 0) return;
    path_ = path_.parent_path();
    --depth_;
  }

  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  size_t depth_ = 0;
};

struct CurrentDirectory {
  fs::path path;
  DriveLocation drive;
};

// The Windows folder, as Wine starts a program in it when no drive holds the Unix current folder.
std::optional<CurrentDirectory> WindowsFolder() {
  const auto root = DriveRoot(u'C');
  if (!root) return std::nullopt;
  fs::path folder = *root / FindEntry(*root, u"windows");
  if (!IsDirectory(folder)) return std::nullopt;
  return CurrentDirectory{std::move(folder), DriveLocation{u'C', *root}};
}

std::optional<CurrentDirectory> GetCurrentDirectory() {
  std::optional<fs::path> path = CurrentFolder();
  if (!path) return std::nullopt;
  auto drive = DriveHolding(*path);
  if (!drive) return WindowsFolder();
  return CurrentDirectory{std::move(*path), std::move(*drive)};
}

// The walk from the current directory: ".." holds at the root of its drive.
Walk FromCurrentDirectory(const CurrentDirectory& current) {
  return Walk::Down(current.drive.root, current.path);
}

// A device's name: the NT namespace has no ".", ".." or empty name, and no name of a file holds
// a slash.
bool IsName(StringView name) {
  return !name.empty() && name != u"." && name != u".." && name.find(u'/') == StringView::npos;
}

bool IsDrive(StringView device) {
  return device.size() == 2 && device[1] == u':';
}

// The dosdevices entry of a device of the NT namespace: its name in lower case, as Wine names
// them. Matched without case, a drive is the drive's root and any other device only a folder (a
// port or a disk is no place for files); matched as given, the entry itself, which the kernel
// follows.
std::optional<fs::path> DeviceRoot(StringView device, NameMatch match) {
  if (!IsName(device)) return std::nullopt;
  if (match == NameMatch::WithoutCase && IsDrive(device)) return DriveRoot(device[0]);
  std::string name = StringToUtf8(device);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  fs::path entry = WinePrefixDir() / "dosdevices" / name;
  if (match == NameMatch::WithoutCase && !IsDirectory(entry)) return std::nullopt;
  return entry;
}

// Where a lookup starts walking.
std::optional<Walk> StartOf(const PathLookup& lookup, NameMatch match) {
  using Start = PathLookup::Start;
  if (lookup.start == Start::Device) {
    // A drive's device itself is the volume, no folder.
    if (!lookup.belowDevice && (IsDrive(lookup.device) || match == NameMatch::AsGiven)) {
      return std::nullopt;
    }
    auto root = DeviceRoot(lookup.device, match);
    if (!root) return std::nullopt;
    return Walk(std::move(*root));
  }
  if (match == NameMatch::AsGiven) return std::nullopt;
  const auto current = GetCurrentDirectory();
  switch (lookup.start) {
    case Start::DriveCurrentDirectory: {
      const auto root = DriveRoot(lookup.letter);
      if (!root) return std::nullopt;
      // "X:name": the current directory when it lies on that drive, else the drive's root, as
      // a process that never changed directory on that drive sees it.
      if (current && current->drive.root == *root) {
        return FromCurrentDirectory(*current);
      }
      return Walk(*root);
    }
    case Start::CurrentDriveRoot: {
      if (current) return Walk(current->drive.root);
      const auto root = DriveRoot(u'C');
      if (!root) return std::nullopt;
      return Walk(*root);
    }
    default:
      if (!current) return std::nullopt;
      return FromCurrentDirectory(*current);
  }
}

}  // namespace

std::optional<fs::path> ToUnixPath(StringView windowsPath, NameMatch match) {
  const StringView path = windowsPath.substr(0, windowsPath.find(u'\0'));
  if (path.empty()) return std::nullopt;
  const PathLookup lookup = LookupOf(path);
  auto walk = StartOf(lookup, match);
  if (!walk) return std::nullopt;
  for (size_t i = 0; i < lookup.up; ++i) walk->Leave();
  const std::vector<String>& names = lookup.names;
  for (size_t i = 0; i < names.size(); ++i) {
    // An empty name may stand right below the device and at the end: the lookup passes both.
    if (names[i].empty() &&
        ((i == 0 && lookup.start == PathLookup::Start::Device) || i + 1 == names.size())) {
      continue;
    }
    if (!IsName(names[i])) return std::nullopt;
    walk->Enter(match == NameMatch::AsGiven ? StringToUtf8(names[i])
                                            : FindEntry(walk->Path(), names[i]));
  }
  if (!MayUseWay(walk->Path())) return std::nullopt;
  return walk->Path();
}

}  // namespace platform::posix
