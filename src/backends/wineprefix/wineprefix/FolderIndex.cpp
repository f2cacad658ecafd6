#include "wineprefix/FolderIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "portable/NameCase.h"
#include "unixio/ParseCache.h"
#include "unixio/SystemCalls.h"
#include "unixio/UnixFile.h"

namespace platform::posix {
namespace {

namespace fs = std::filesystem;

// Folders whose index is kept: the last ones looked in.
constexpr size_t kFolders = 4;

size_t HashOf(StringView upcased) {
  return std::hash<StringView>{}(upcased);
}

String UpcaseOf(std::string_view entry) {
  return UpcaseName(Utf8ToString(entry));
}

// The names of one folder by a hash of their upper case.
class FolderNames {
 public:
  // Reads the folder open on `folderFd`; false when it cannot be read whole.
  bool Read(int folderFd);
  // The first name in byte order whose upper case is `upcased`.
  std::optional<std::string_view> Find(StringView upcased) const;

 private:
  struct Place {
    size_t hash;
    size_t begin;  // of the name in names_
  };
  std::string_view NameAt(size_t begin) const { return names_.data() + begin; }

  std::string names_;          // every name, each ended by a NUL
  std::vector<Place> places_;  // by hash, then by name in byte order
};

bool FolderNames::Read(int folderFd) {
  // A descriptor of its own, read from the folder's start whatever was read through another.
  const int fd =
      Restarted([&] { return Sys().openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  if (fd < 0) return false;
  DIR* dir = Sys().fdopendir(fd);
  if (dir == nullptr) {
    Sys().close(fd);
    return false;
  }
  bool whole = true;
  for (;;) {
    errno = 0;
    const dirent* entry = Sys().readdir(dir);
    if (entry == nullptr) {
      whole = errno == 0;
      break;
    }
    if (IsDotEntry(entry->d_name)) continue;
    const std::string_view name = entry->d_name;
    places_.push_back({HashOf(UpcaseOf(name)), names_.size()});
    names_.append(name);
    names_.push_back('\0');
  }
  Sys().closedir(dir);
  if (!whole) return false;
  std::sort(places_.begin(), places_.end(), [&](const Place& a, const Place& b) {
    return a.hash != b.hash ? a.hash < b.hash : NameAt(a.begin) < NameAt(b.begin);
  });
  return true;
}

std::optional<std::string_view> FolderNames::Find(StringView upcased) const {
  const size_t hash = HashOf(upcased);
  auto at = std::lower_bound(places_.begin(), places_.end(), hash,
                             [](const Place& place, size_t wanted) { return place.hash < wanted; });
  for (; at != places_.end() && at->hash == hash; ++at) {
    if (UpcaseOf(NameAt(at->begin)) == upcased) return NameAt(at->begin);
  }
  return std::nullopt;
}

// The indexes of the last folders looked in, each with the stamp of the folder it was read from.
class KeptFolders {
 public:
  // The index of the folder with this stamp, if kept.
  std::shared_ptr<const FolderNames> Find(const FileStamp& stamp) {
    const std::lock_guard lock(mutex_);
    const auto hit =
        std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.stamp == stamp; });
    if (hit == kept_.end()) return nullptr;
    std::rotate(hit, hit + 1, kept_.end());
    return kept_.back().names;
  }

  // Keeps the index of the folder with this stamp in place of any earlier one of that folder.
  void Keep(const FileStamp& stamp, std::shared_ptr<const FolderNames> names) {
    const std::lock_guard lock(mutex_);
    Forget(stamp);
    if (kept_.size() >= kFolders) kept_.erase(kept_.begin());
    kept_.push_back({stamp, std::move(names)});
  }

  void Drop(const FileStamp& stamp) {
    const std::lock_guard lock(mutex_);
    Forget(stamp);
  }

 private:
  struct Kept {
    FileStamp stamp;
    std::shared_ptr<const FolderNames> names;
  };
  // Forgets the index of the folder `stamp` is of, whatever its times.
  void Forget(const FileStamp& stamp) {
    std::erase_if(kept_, [&](const Kept& k) {
      return k.stamp.device == stamp.device && k.stamp.inode == stamp.inode;
    });
  }

  std::mutex mutex_;
  std::vector<Kept> kept_;  // most recently used last
};

KeptFolders& KeptIndexes() {
  static KeptFolders kept;
  return kept;
}

// Whether the folder open on `folderFd` holds an entry of that name, a link that leads nowhere
// too.
bool Holds(int folderFd, std::string_view name) {
  struct stat st {};
  return Sys().fstatat(folderFd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

std::optional<std::string> FindNameWithoutCase(const fs::path& folder, StringView name) {
  const FileDescriptor fd = OpenFile(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (!fd.valid() || Sys().fstat(fd.get(), &st) != 0) return std::nullopt;
  const FileStamp stamp = FileStamp::Of(st);
  const String upcased = UpcaseName(name);
  if (const std::shared_ptr<const FolderNames> kept = KeptIndexes().Find(stamp)) {
    const std::optional<std::string_view> entry = kept->Find(upcased);
    if (!entry) return std::nullopt;
    if (Holds(fd.get(), *entry)) return std::string(*entry);
    // Changed since it was read, though its stamp did not show it: read afresh.
    KeptIndexes().Drop(stamp);
  }
  auto names = std::make_shared<FolderNames>();
  if (!names->Read(fd.get())) return std::nullopt;
  std::optional<std::string> found;
  if (const std::optional<std::string_view> entry = names->Find(upcased))
    found = std::string(*entry);
  // Kept with the stamp taken before the read, so that a change made meanwhile shows at the next
  // call; a folder changed too recently for its stamp to show the next change is not kept.
  if (StampSettled(st)) KeptIndexes().Keep(stamp, std::move(names));
  return found;
}

}  // namespace platform::posix
