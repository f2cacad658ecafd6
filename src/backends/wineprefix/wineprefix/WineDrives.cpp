#include "wineprefix/WineDrives.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "unixio/UnixFile.h"
#include "wineprefix/WinePrefix.h"

namespace platform::posix {
namespace {

namespace fs = std::filesystem;

bool IsAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char16_t UpperAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

// How many elements `root` has when all of them lead `path`. Both are real paths, so neither
// ends with a separator.
std::optional<size_t> LeadingElements(const fs::path& root, const fs::path& path) {
  size_t count = 0;
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p, ++count) {
    if (p == path.end() || *p != *r) return std::nullopt;
  }
  return count;
}

// Where a drive link leads, resolved once: realpath costs a system call per element of the
// path, and every file name of a run starts at a drive. The link's own text is read each time, so
// a link pointed elsewhere is resolved afresh, and the root must still be a folder.
class DriveRootCache {
 public:
  std::optional<fs::path> Resolve(const fs::path& link) {
    const auto target = ReadLink(link);
    if (!target && errno != EINVAL) return std::nullopt;  // no such drive
    if (!target) return Uncached(link);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto found = roots_.find(link);
      if (found != roots_.end() && found->second.target == target->native() &&
          IsDirectory(found->second.root)) {
        return found->second.root;
      }
    }
    auto root = Uncached(link);
    std::lock_guard<std::mutex> lock(mutex_);
    if (root) {
      roots_[link] = Entry{target->native(), *root};
    } else {
      roots_.erase(link);
    }
    return root;
  }

 private:
  struct Entry {
    std::string target;
    fs::path root;
  };

  // A link that cannot be read as one (a plain folder in a hand-made prefix) is resolved whole.
  static std::optional<fs::path> Uncached(const fs::path& link) {
    auto root = RealPath(link);
    if (!root || !IsDirectory(*root)) return std::nullopt;
    return root;
  }

  std::mutex mutex_;
  std::map<fs::path, Entry> roots_;
};

}  // namespace

std::optional<fs::path> DriveEntry(char16_t letter) {
  if (!IsAsciiLetter(letter)) return std::nullopt;
  const char lower = static_cast<char>(UpperAscii(letter) - u'A' + 'a');
  return WinePrefixDir() / "dosdevices" / (std::string(1, lower) + ":");
}

std::optional<fs::path> DriveRoot(char16_t letter) {
  static DriveRootCache cache;
  const auto entry = DriveEntry(letter);
  return entry ? cache.Resolve(*entry) : std::nullopt;
}

std::optional<fs::path> DriveLink(char16_t letter) {
  auto entry = DriveEntry(letter);
  if (!entry || !IsLink(*entry)) return std::nullopt;
  return entry;
}

std::optional<fs::path> DeviceEntry(char16_t letter) {
  const auto entry = DriveEntry(letter);
  if (!entry) return std::nullopt;
  fs::path device = entry->native() + ":";
  if (!NameExists(device)) return std::nullopt;
  return device;
}

std::optional<DriveLocation> DriveHolding(const fs::path& unixPath, bool linkedOnly) {
  std::optional<DriveLocation> best;
  size_t bestLength = 0;
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    if (linkedOnly && !DriveLink(letter)) continue;
    const auto root = DriveRoot(letter);
    if (!root) continue;
    const auto length = LeadingElements(*root, unixPath);
    if (length && (!best || *length > bestLength)) {
      best = DriveLocation{letter, *root};
      bestLength = *length;
    }
  }
  return best;
}

}  // namespace platform::posix
