#include "posix/ProfileFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>

namespace platform::posix {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSuffixDigits = 12;
constexpr size_t kNameBytes = 200;  // of the file's name in a temporary name, within any limit
constexpr int kAttempts = 4;        // of a write whose file changed under it

fs::path FolderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// File times tick more coarsely than the clock: a second change within the same tick could
// leave the stamp as it was. A file changed that recently is not kept in the cache, so a change
// made next is always seen.
bool Settled(const struct stat& st) {
  constexpr long kTickNanoseconds = 50'000'000;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long changed =
      static_cast<long long>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  const long long current = static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  return current - changed > kTickNanoseconds;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Extended attributes by name; false when they cannot be listed (none where unsupported).
bool Attributes(int fd, std::map<std::string, std::string>& attributes) {
  std::string names;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    names.resize(static_cast<size_t>(size));
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;
  }
  for (size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    std::string value;
    for (;;) {
      const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
      if (size < 0) return false;
      value.resize(static_cast<size_t>(size));
      const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
      if (got >= 0) {
        value.resize(static_cast<size_t>(got));
        break;
      }
      if (errno != ERANGE) return false;
    }
    attributes.emplace(name, std::move(value));
  }
  return true;
}

// Gives the new file the old one's owner, group, mode and extended attributes (its ACL is one),
// and only those; false when any of them cannot be carried over.
bool CarryOver(const fs::path& oldPath, const struct stat& old, int fd) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) return false;
  const FileDescriptor source(::open(oldPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  std::map<std::string, std::string> wanted, present;
  if (!source.valid() || !Attributes(source.get(), wanted) || !Attributes(fd, present)) {
    return false;
  }
  // Attributes the new file got from its folder (a default ACL) but the old one lacks go.
  for (const auto& [name, value] : present) {
    if (!wanted.contains(name) && ::fremovexattr(fd, name.c_str()) != 0) return false;
  }
  for (const auto& [name, value] : wanted) {
    const auto there = present.find(name);
    if (there != present.end() && there->second == value) continue;
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

// A file in the folder with no name yet; it gets one by linkat. Invalid where the file system
// has no unnamed files.
FileDescriptor CreateUnnamed(const fs::path& folder, mode_t mode) {
#ifdef O_TMPFILE
  return FileDescriptor(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
#else
  errno = EOPNOTSUPP;
  return FileDescriptor();
#endif
}

bool UnnamedUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

bool CannotCreateIn(int error) {
  return error == EACCES || error == EPERM;
}

}  // namespace

std::string ProfileFiles::TemporaryName(const fs::path& file, std::string_view suffix) {
  return "." + file.filename().string().substr(0, kNameBytes) + "." + std::string(suffix) + ".tmp";
}

bool ProfileFiles::IsTemporaryNameOf(const fs::path& file, std::string_view name) {
  const std::string head = "." + file.filename().string().substr(0, kNameBytes) + ".";
  if (name.size() != head.size() + kSuffixDigits + 4 || !name.starts_with(head) ||
      !name.ends_with(".tmp")) {
    return false;
  }
  const std::string_view digits = name.substr(head.size(), kSuffixDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

ProfileFiles::Current ProfileFiles::ReadNow(const fs::path& path) {
  Current current;
  // Not blocking on a pipe that bears the name.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    current.error = errno;
    current.found = errno == ENOENT || errno == ENOTDIR ? Found::Missing : Found::Unreadable;
    return current;
  }
  current.found = Found::Unreadable;
  if (::fstat(fd.get(), &current.st) != 0) {
    current.error = errno;
  } else if (!S_ISREG(current.st.st_mode)) {
    current.error = EISDIR;
  } else if (static_cast<size_t>(current.st.st_size) > kMaxFileBytes) {
    current.error = EFBIG;
  } else if (!ReadUpTo(fd.get(), kMaxFileBytes + 1, current.bytes)) {
    current.error = errno;
  } else if (current.bytes.size() > kMaxFileBytes) {
    current.error = EFBIG;
  } else {
    current.found = Found::File;
  }
  if (current.found != Found::File) current.bytes.clear();
  return current;
}

ProfileFiles::Loaded ProfileFiles::Read(const fs::path& path) {
  const FileStamp stamp = StampOf(path);
  if (stamp.exists) {
    std::lock_guard lock(mutex_);
    const auto hit = std::find_if(cache_.begin(), cache_.end(), [&](const Cached& c) {
      return c.path == path.native() && c.stamp == stamp;
    });
    if (hit != cache_.end()) {
      std::rotate(hit, hit + 1, cache_.end());
      return {Found::File, 0, cache_.back().doc};
    }
  }
  Current current = ReadNow(path);
  if (current.found != Found::File) return {current.found, current.error, nullptr};
  auto doc = std::make_shared<const ProfileDocument>(ProfileDocument::Parse(current.bytes));
  if (Settled(current.st)) Remember(path, FileStamp::Of(current.st), doc);
  return {Found::File, 0, std::move(doc)};
}

bool ProfileFiles::Write(const fs::path& path, StringView section, StringView key, StringView value,
                         StringView name) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const Current current = ReadNow(path);
    if (current.found == Found::Unreadable) return false;
    const bool exists = current.found == Found::File;
    ProfileDocument doc = exists ? ProfileDocument::Parse(current.bytes) : ProfileDocument();
    if (!doc.SetValue(section, key, value)) return false;
    const std::string bytes = doc.Bytes();
    if (exists && bytes == current.bytes) return true;
    // What is written must read back as written; anything else is not written at all.
    if (!ProfileDocument::Parse(bytes).Holds(section, key, value)) return false;
    if (exists) {
      // A file without any write permission bit is read-only, as Wine shows the read-only
      // attribute, also to a user who may write anyway.
      if ((current.st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) return false;
    }
    RemoveStaleTemporaries(path);
    Outcome outcome = exists && current.st.st_nlink > 1 ? Outcome::CannotReplace
                                                        : Replace(path, current, bytes, name);
    if (outcome == Outcome::CannotReplace && exists) outcome = InPlace(path, current, bytes);
    Forget(path);
    if (outcome == Outcome::Raced) continue;
    if (outcome != Outcome::Done) return false;
    // The file as it is now must hold the value, whatever else happened to it meanwhile.
    const Current after = ReadNow(path);
    return after.found == Found::File &&
           (after.bytes == bytes || ProfileDocument::Parse(after.bytes).Holds(section, key, value));
  }
  return false;
}

ProfileFiles::Outcome ProfileFiles::Replace(const fs::path& path, const Current& old,
                                            const std::string& bytes, StringView name) {
  const bool exists = old.found == Found::File;
  const fs::path folder = FolderOf(path);
  // A new file gets the usual mode under the umask; an existing one gets its own below.
  const mode_t mode = exists ? 0600 : 0666;
  FileDescriptor fd = CreateUnnamed(folder, mode);
  fs::path named;  // the temporary file's name, while it has one
  if (!fd.valid()) {
    if (CannotCreateIn(errno)) return Outcome::CannotReplace;
    if (!UnnamedUnsupported(errno)) return Outcome::Failed;
    for (int attempt = 0; attempt < 16 && !fd.valid(); ++attempt) {
      named = folder / TemporaryName(path, RandomSuffix());
      fd = FileDescriptor(::open(named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
      if (!fd.valid() && errno != EEXIST) {
        return CannotCreateIn(errno) ? Outcome::CannotReplace : Outcome::Failed;
      }
    }
    if (!fd.valid()) return Outcome::Failed;
  }
  // Held until the rename: a temporary file nobody holds is left over from a write that died.
  ::flock(fd.get(), LOCK_EX);
  auto discard = [&](Outcome result) {
    if (!named.empty()) ::unlink(named.c_str());
    return result;
  };
  if (exists && !CarryOver(path, old.st, fd.get())) return discard(Outcome::CannotReplace);
  if (!WriteAll(fd.get(), bytes) || ::fdatasync(fd.get()) != 0) return discard(Outcome::Failed);
  // The file must still be the one the new content was made from.
  const FileStamp now = StampOf(path);
  if (exists ? !(now == FileStamp::Of(old.st)) : now.exists) return discard(Outcome::Raced);
  if (named.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    for (int attempt = 0; attempt < 16 && named.empty(); ++attempt) {
      const fs::path temporary = folder / TemporaryName(path, RandomSuffix());
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        named = temporary;
      } else if (errno != EEXIST) {
        return CannotCreateIn(errno) ? Outcome::CannotReplace : Outcome::Failed;
      }
    }
    if (named.empty()) return Outcome::Failed;
  }
  // A new file never takes the place of one made meanwhile by someone else.
  int renamed =
      exists ? ::rename(named.c_str(), path.c_str())
             : ::renameat2(AT_FDCWD, named.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  if (renamed != 0 && !exists && errno == EINVAL) renamed = ::rename(named.c_str(), path.c_str());
  if (renamed != 0) {
    const int error = errno;
    ::unlink(named.c_str());
    // The folder lets no one replace another's file (sticky), or our temporary file was taken
    // for a leftover, or the new file was made meanwhile.
    if (error == EPERM || error == EACCES) return Outcome::CannotReplace;
    return error == ENOENT || error == EEXIST ? Outcome::Raced : Outcome::Failed;
  }
  // The new file is in place; the rename becomes durable at the next commit.
  ::flock(fd.get(), LOCK_UN);
  Owe(fd.get(), path, name);
  return fd.Close() ? Outcome::Done : Outcome::Failed;
}

ProfileFiles::Outcome ProfileFiles::InPlace(const fs::path& path, const Current& old,
                                            const std::string& bytes) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return Outcome::Failed;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Outcome::Failed;
  if (!(FileStamp::Of(st) == FileStamp::Of(old.st))) return Outcome::Raced;
  if (!WriteAll(fd.get(), bytes) || ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0 ||
      ::fdatasync(fd.get()) != 0 || !fd.Close()) {
    return Outcome::Failed;
  }
  return Outcome::Done;
}

void ProfileFiles::RemoveStaleTemporaries(const fs::path& path) {
  const fs::path folder = FolderOf(path);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryNameOf(path, entry->d_name)) continue;
    const FileDescriptor fd(
        ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat held {
    }, named{};
    // Only a regular file that no live write holds, and that still bears the name.
    if (!fd.valid() || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
        ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 ||
        ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(held, named)) {
      continue;
    }
    ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

void ProfileFiles::Owe(int fd, const fs::path& path, StringView name) {
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  std::lock_guard lock(mutex_);
  // An unknown file system is owed under a device of its own that no descriptor can sync.
  const dev_t device = known ? st.st_dev : static_cast<dev_t>(-1);
  if (unsynced_.contains(device)) return;
  Owed& owed = unsynced_[device];
  owed.file = name.empty() ? Utf8ToString(path.string()) : String(name);
  if (known) owed.any = FileDescriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

bool ProfileFiles::Commit(String& failedFile) {
  std::map<dev_t, Owed> owed;
  {
    std::lock_guard lock(mutex_);
    owed.swap(unsynced_);
  }
  // One sync of each file system writes its journal, renames and all, in one go; syncing the
  // folders one by one would flush the disk's cache once per folder.
  String failed;
  for (const auto& [device, fileSystem] : owed) {
    if ((!fileSystem.any.valid() || ::syncfs(fileSystem.any.get()) != 0) && failed.empty()) {
      failed = fileSystem.file;
    }
  }
  if (failed.empty()) return true;
  failedFile = std::move(failed);
  return false;
}

std::string ProfileFiles::RandomSuffix() {
  std::lock_guard lock(mutex_);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix;
  for (size_t i = 0; i < kSuffixDigits; ++i) suffix += kDigits[random_() % 16];
  return suffix;
}

void ProfileFiles::Remember(const fs::path& path, const FileStamp& stamp,
                            std::shared_ptr<const ProfileDocument> doc) {
  std::lock_guard lock(mutex_);
  std::erase_if(cache_, [&](const Cached& c) { return c.path == path.native(); });
  if (cache_.size() >= kCachedFiles) cache_.erase(cache_.begin());
  cache_.push_back({path.native(), stamp, std::move(doc)});
}

void ProfileFiles::Forget(const fs::path& path) {
  std::lock_guard lock(mutex_);
  std::erase_if(cache_, [&](const Cached& c) { return c.path == path.native(); });
}

}  // namespace platform::posix
