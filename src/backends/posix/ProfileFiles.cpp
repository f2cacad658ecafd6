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

#include "posix/NameCase.h"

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
  // The size is checked before reading and again after it, for a file that grows meanwhile.
  // NOLINTBEGIN(bugprone-branch-clone)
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
  // NOLINTEND(bugprone-branch-clone)
  if (current.found != Found::File) current.bytes.clear();
  return current;
}

ProfileFiles::~ProfileFiles() {
  String ignored;
  static_cast<void>(Commit(ignored));
}

ProfileFiles::Loaded ProfileFiles::Read(const fs::path& path) {
  std::lock_guard calls(calls_);
  const FileStamp stamp = StampOf(path);
  if (const Waiting* waiting = WaitingFor(path, stamp)) return {Found::File, 0, waiting->doc};
  if (stamp.exists) {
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
  std::lock_guard calls(calls_);
  return Apply(path, {{String(section), String(key), String(value)}}, name, true);
}

std::optional<std::string> ProfileFiles::Changed(ProfileDocument& doc, const Changes& changes) {
  for (const Change& c : changes) {
    if (!doc.SetValue(c.section, c.key, c.value)) return std::nullopt;
  }
  std::string bytes = doc.Bytes();
  // What is written must read back as written; anything else is not written at all.
  const ProfileDocument written = ProfileDocument::Parse(bytes);
  for (const Change& c : changes) {
    if (!written.Holds(c.section, c.key, c.value)) return std::nullopt;
  }
  return bytes;
}

bool ProfileFiles::Apply(const fs::path& path, const Changes& changes, StringView name,
                         bool batch) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const Current current = ReadNow(path);
    if (current.found == Found::Unreadable) return false;
    const bool exists = current.found == Found::File;
    if (batch) {
      if (Waiting* waiting = WaitingFor(path, exists ? FileStamp::Of(current.st) : FileStamp())) {
        return ChangeWaiting(*waiting, changes);
      }
    }
    ProfileDocument doc = exists ? ProfileDocument::Parse(current.bytes) : ProfileDocument();
    const std::optional<std::string> bytes = Changed(doc, changes);
    if (!bytes) return false;
    if (exists && *bytes == current.bytes) return true;
    if (exists) {
      // A file without any write permission bit is read-only, as Wine shows the read-only
      // attribute, also to a user who may write anyway.
      if ((current.st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) return false;
    }
    RemoveStaleTemporaries(path);
    Outcome outcome = Outcome::CannotReplace;
    bool waits = false;
    if (!exists || current.st.st_nlink == 1) {
      if (batch) {
        outcome = Wait(path, current, std::move(doc), *bytes, changes, name);
        waits = outcome == Outcome::Done;
      } else {
        outcome = Replace(path, current, *bytes, name);
      }
    }
    if (outcome == Outcome::CannotReplace && exists) outcome = InPlace(path, current, *bytes);
    Forget(path);
    if (outcome == Outcome::Raced) continue;
    if (outcome != Outcome::Done) return false;
    if (waits) {
      if (batch_.size() >= kBatchFiles || batchBytes_ >= kBatchBytes) PlaceBatch();
      return true;
    }
    // The file as it is now must hold the value, whatever else happened to it meanwhile.
    const Current after = ReadNow(path);
    if (after.found != Found::File) return false;
    if (after.bytes == *bytes) return true;
    const ProfileDocument now = ProfileDocument::Parse(after.bytes);
    return std::all_of(changes.begin(), changes.end(),
                       [&](const Change& c) { return now.Holds(c.section, c.key, c.value); });
  }
  return false;
}

void ProfileFiles::Replacement::Discard() {
  if (!named.empty()) ::unlink(named.c_str());
  named.clear();
  fd = FileDescriptor();
}

ProfileFiles::Outcome ProfileFiles::Prepare(const fs::path& path, const Current& old,
                                            const std::string& bytes, Replacement& replacement) {
  const bool exists = old.found == Found::File;
  const fs::path folder = FolderOf(path);
  // A new file gets the usual mode under the umask; an existing one gets its own below.
  const mode_t mode = exists ? 0600 : 0666;
  Replacement made;
  made.fd = CreateUnnamed(folder, mode);
  if (!made.fd.valid()) {
    if (CannotCreateIn(errno)) return Outcome::CannotReplace;
    if (!UnnamedUnsupported(errno)) return Outcome::Failed;
    for (int attempt = 0; attempt < 16 && !made.fd.valid(); ++attempt) {
      made.named = folder / TemporaryName(path, RandomSuffix());
      made.fd =
          FileDescriptor(::open(made.named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
      if (!made.fd.valid() && errno != EEXIST) {
        made.named.clear();
        return CannotCreateIn(errno) ? Outcome::CannotReplace : Outcome::Failed;
      }
    }
    if (!made.fd.valid()) return Outcome::Failed;
  }
  // Held until the rename: a temporary file nobody holds is left over from a write that died.
  ::flock(made.fd.get(), LOCK_EX);
  if (exists && !CarryOver(path, old.st, made.fd.get())) {
    made.Discard();
    return Outcome::CannotReplace;
  }
  if (!WriteAll(made.fd.get(), bytes)) {
    made.Discard();
    return Outcome::Failed;
  }
  replacement.Discard();
  replacement = std::move(made);
  return Outcome::Done;
}

ProfileFiles::Outcome ProfileFiles::Replace(const fs::path& path, const Current& old,
                                            const std::string& bytes, StringView name) {
  Replacement replacement;
  const Outcome made = Prepare(path, old, bytes, replacement);
  if (made != Outcome::Done) return made;
  if (::fdatasync(replacement.fd.get()) != 0) {
    replacement.Discard();
    return Outcome::Failed;
  }
  const FileStamp stamp = old.found == Found::File ? FileStamp::Of(old.st) : FileStamp();
  return PutInPlace(path, stamp, replacement, name);
}

ProfileFiles::Outcome ProfileFiles::PutInPlace(const fs::path& path, const FileStamp& old,
                                               Replacement& replacement, StringView name) {
  const int fd = replacement.fd.get();
  // The file must still be the one the new content was made from.
  if (!(StampOf(path) == old)) {
    replacement.Discard();
    return Outcome::Raced;
  }
  const fs::path folder = FolderOf(path);
  if (replacement.named.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 16 && replacement.named.empty(); ++attempt) {
      const fs::path temporary = folder / TemporaryName(path, RandomSuffix());
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        replacement.named = temporary;
      } else if (errno != EEXIST) {
        const int error = errno;
        replacement.Discard();
        return CannotCreateIn(error) ? Outcome::CannotReplace : Outcome::Failed;
      }
    }
    if (replacement.named.empty()) {
      replacement.Discard();
      return Outcome::Failed;
    }
  }
  // A new file never takes the place of one made meanwhile by someone else.
  const char* from = replacement.named.c_str();
  int renamed = old.exists ? ::rename(from, path.c_str())
                           : ::renameat2(AT_FDCWD, from, AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  if (renamed != 0 && !old.exists && errno == EINVAL) renamed = ::rename(from, path.c_str());
  if (renamed != 0) {
    const int error = errno;
    replacement.Discard();
    // The folder lets no one replace another's file (sticky), or our temporary file was taken
    // for a leftover, or the new file was made meanwhile.
    if (error == EPERM || error == EACCES) return Outcome::CannotReplace;
    return error == ENOENT || error == EEXIST ? Outcome::Raced : Outcome::Failed;
  }
  // The new file is in place; the rename becomes durable at the next commit.
  replacement.named.clear();
  ::flock(fd, LOCK_UN);
  Owe(fd, path, name);
  return replacement.fd.Close() ? Outcome::Done : Outcome::Failed;
}

ProfileFiles::Outcome ProfileFiles::Wait(const fs::path& path, const Current& old,
                                         ProfileDocument doc, const std::string& bytes,
                                         const Changes& changes, StringView name) {
  Waiting waiting;
  const Outcome made = Prepare(path, old, bytes, waiting.replacement);
  if (made != Outcome::Done) return made;
  waiting.path = path;
  waiting.name = name.empty() ? Utf8ToString(path.string()) : String(name);
  if (old.found == Found::File) waiting.old = FileStamp::Of(old.st);
  waiting.doc = std::make_shared<const ProfileDocument>(std::move(doc));
  waiting.bytes = bytes.size();
  waiting.changes = changes;
  batchBytes_ += waiting.bytes;
  batch_.push_back(std::move(waiting));
  return Outcome::Done;
}

bool ProfileFiles::ChangeWaiting(Waiting& waiting, const Changes& changes) {
  ProfileDocument doc = *waiting.doc;
  const std::optional<std::string> bytes = Changed(doc, changes);
  if (!bytes) return false;
  if (*bytes == waiting.doc->Bytes()) return true;
  // A fresh replacement, so that the waiting one stays whole when this one cannot be made.
  Current old;
  if (waiting.old.exists) {
    old.found = Found::File;
    if (::stat(waiting.path.c_str(), &old.st) != 0) return false;
  }
  if (Prepare(waiting.path, old, *bytes, waiting.replacement) != Outcome::Done) return false;
  waiting.doc = std::make_shared<const ProfileDocument>(std::move(doc));
  batchBytes_ = batchBytes_ - waiting.bytes + bytes->size();
  waiting.bytes = bytes->size();
  waiting.changes.insert(waiting.changes.end(), changes.begin(), changes.end());
  return true;
}

ProfileFiles::Waiting* ProfileFiles::WaitingFor(const fs::path& path, const FileStamp& now) {
  // A file is known by what it is, whatever path reaches it; a new one by its folder and its
  // name, compared as Windows compares names.
  const auto found = std::find_if(batch_.begin(), batch_.end(), [&](const Waiting& w) {
    if (now.exists) return w.old.exists && w.old.device == now.device && w.old.inode == now.inode;
    return !w.old.exists && w.path.parent_path() == path.parent_path() &&
           SameName(Utf8ToString(w.path.filename().string()),
                    Utf8ToString(path.filename().string()));
  });
  return found == batch_.end() ? nullptr : &*found;
}

void ProfileFiles::PlaceBatch() {
  std::vector<Waiting> batch;
  batch.swap(batch_);
  batchBytes_ = 0;
  // One sync of each file system makes the data of all its waiting files durable; a file
  // system that fails it has each file synced on its own, so that only a bad one stays out.
  std::map<dev_t, bool> synced;
  std::vector<bool> durable;
  for (const Waiting& waiting : batch) {
    const int fd = waiting.replacement.fd.get();
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
      const auto [fileSystem, first] = synced.try_emplace(st.st_dev, false);
      if (first) fileSystem->second = ::syncfs(fd) == 0;
      ok = fileSystem->second;
    }
    durable.push_back(ok || ::fdatasync(fd) == 0);
  }
  size_t next = 0;
  try {
    for (; next < batch.size(); ++next) Place(batch[next], durable[next]);
  } catch (...) {
    // What was not placed is not written; the commit says so.
    for (; next < batch.size(); ++next) {
      batch[next].replacement.Discard();
      NoteFailure(batch[next]);
    }
    throw;
  }
}

void ProfileFiles::Place(Waiting& waiting, bool durable) {
  Outcome outcome = Outcome::Failed;
  struct stat placed {};
  if (durable && ::fstat(waiting.replacement.fd.get(), &placed) == 0) {
    outcome = PutInPlace(waiting.path, waiting.old, waiting.replacement, waiting.name);
  } else {
    waiting.replacement.Discard();
  }
  Forget(waiting.path);
  if (outcome == Outcome::Done) {
    if (!PlacedHolds(waiting, placed)) NoteFailure(waiting);
  } else if (outcome == Outcome::Failed ||
             !Apply(waiting.path, waiting.changes, waiting.name, false)) {
    // The file changed meanwhile or cannot be replaced: the changes were made on it as it is
    // now, unless that failed too.
    NoteFailure(waiting);
  }
}

bool ProfileFiles::PlacedHolds(const Waiting& waiting, const struct stat& placed) {
  // Still the file placed, it holds what was made and read back; another program may have put
  // a file of its own there since.
  const FileStamp now = StampOf(waiting.path);
  if (now.exists && now.device == placed.st_dev && now.inode == placed.st_ino) return true;
  const Current current = ReadNow(waiting.path);
  if (current.found != Found::File) return false;
  const ProfileDocument doc = ProfileDocument::Parse(current.bytes);
  return std::all_of(waiting.changes.begin(), waiting.changes.end(),
                     [&](const Change& c) { return doc.Holds(c.section, c.key, c.value); });
}

void ProfileFiles::NoteFailure(const Waiting& waiting) {
  if (failed_.empty()) failed_ = waiting.name;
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
  // An unknown file system is owed under a device of its own that no descriptor can sync.
  const dev_t device = known ? st.st_dev : static_cast<dev_t>(-1);
  if (unsynced_.contains(device)) return;
  Owed& owed = unsynced_[device];
  owed.file = name.empty() ? Utf8ToString(path.string()) : String(name);
  if (known) owed.any = FileDescriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

bool ProfileFiles::Commit(String& failedFile) {
  std::lock_guard calls(calls_);
  PlaceBatch();
  std::map<dev_t, Owed> owed;
  owed.swap(unsynced_);
  // One sync of each file system writes its journal, renames and all, in one go; syncing the
  // folders one by one would flush the disk's cache once per folder.
  String failed;
  failed.swap(failed_);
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
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix;
  for (size_t i = 0; i < kSuffixDigits; ++i) suffix += kDigits[random_() % 16];
  return suffix;
}

void ProfileFiles::Remember(const fs::path& path, const FileStamp& stamp,
                            std::shared_ptr<const ProfileDocument> doc) {
  std::erase_if(cache_, [&](const Cached& c) { return c.path == path.native(); });
  if (cache_.size() >= kCachedFiles) cache_.erase(cache_.begin());
  cache_.push_back({path.native(), stamp, std::move(doc)});
}

void ProfileFiles::Forget(const fs::path& path) {
  std::erase_if(cache_, [&](const Cached& c) { return c.path == path.native(); });
}

}  // namespace platform::posix
