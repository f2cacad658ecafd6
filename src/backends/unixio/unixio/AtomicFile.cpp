#include "unixio/AtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "unixio/SystemCalls.h"

namespace platform::posix {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSuffixDigits = 12;
constexpr size_t kNameBytes = 200;  // of the file's name in a temporary name, within any limit
constexpr int kNameAttempts = 16;   // at a free temporary name

fs::path FolderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reads a list the system hands out by size: into room for a short one first (most files have
// no attributes, or a few), else asks for the size, then for the bytes, again when the list grew
// in between. False with errno set when it cannot be had.
template <typename Get>
bool ReadSized(std::string& bytes, Get get) {
  constexpr size_t kShort = 256;
  bytes.resize(kShort);
  for (;;) {
    const ssize_t got = get(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
    const ssize_t size = get(nullptr, 0);
    if (size < 0) return false;
    bytes.resize(std::max(static_cast<size_t>(size), kShort));
  }
}

bool Unsupported(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP;
}

// Whether the file system of `fd` holds extended attributes at all (user attributes or an ACL),
// asked by name: listing them is what some network clients fail on, and then fail every call for
// seconds (the FUSE SMB client loses its connection).
bool HoldsAttributes(int fd) {
  for (const char* name : {"user.dr4recovery", "system.posix_acl_access"}) {
    if (Sys().fgetxattr(fd, name, nullptr, 0) >= 0 || !Unsupported(errno)) return true;
  }
  return false;
}

// Extended attributes by name; false when they cannot be listed (none where unsupported). The
// file system is known to hold attributes.
bool Attributes(int fd, std::map<std::string, std::string>& attributes) {
  std::string names;
  if (!ReadSized(names, [&](char* to, size_t size) { return Sys().flistxattr(fd, to, size); })) {
    return Unsupported(errno);
  }
  for (size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    std::string value;
    if (!ReadSized(value, [&](char* to, size_t size) {
          return Sys().fgetxattr(fd, name.c_str(), to, size);
        })) {
      return false;
    }
    attributes.emplace(name, std::move(value));
  }
  return true;
}

// Gives the new file `fd` (`now` its status) the old one's owner, group, mode and extended
// attributes (its ACL is one), and only those; false when any of them cannot be carried over.
// `oldFd` is open on the old file (opened here from `oldPath` when it is not).
bool CarryOver(const fs::path& oldPath, const struct stat& old, int oldFd, int fd,
               const struct stat& now) {
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      Sys().fchown(fd, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  // A change of owner clears the set-ID bits; the mode is set again then.
  const bool owned = now.st_uid == old.st_uid && now.st_gid == old.st_gid;
  if ((!owned || (now.st_mode & 07777) != (old.st_mode & 07777)) &&
      Sys().fchmod(fd, old.st_mode & 07777) != 0) {
    return false;
  }
  FileDescriptor opened;
  if (oldFd < 0) {
    opened = FileDescriptor(Restarted(
        [&] { return Sys().open(oldPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0); }));
    oldFd = opened.get();
  }
  if (oldFd < 0) return false;
  // Both files are in one folder, so on one file system.
  if (!HoldsAttributes(oldFd)) return true;
  std::map<std::string, std::string> wanted, present;
  if (!Attributes(oldFd, wanted) || !Attributes(fd, present)) return false;
  // Attributes the new file got from its folder (a default ACL) but the old one lacks go.
  for (const auto& [name, value] : present) {
    if (!wanted.contains(name) && Sys().fremovexattr(fd, name.c_str()) != 0) return false;
  }
  for (const auto& [name, value] : wanted) {
    const auto there = present.find(name);
    if (there != present.end() && there->second == value) continue;
    if (Sys().fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

// A file in the folder with no name yet; it gets one by linkat. Invalid where the file system
// has no unnamed files.
FileDescriptor CreateUnnamed(const fs::path& folder, mode_t mode) {
#ifdef O_TMPFILE
  return FileDescriptor(Restarted(
      [&] { return Sys().open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); }));
#else
  errno = EOPNOTSUPP;
  return FileDescriptor();
#endif
}

// Cuts the open file to `size` bytes. Some network clients cannot cut a file through its
// descriptor (the FUSE SMB client answers EIO) but can through its name, which the descriptor's
// entry in /proc names.
bool Truncate(int fd, off_t size) {
  if (Restarted([&] { return Sys().ftruncate(fd, size); }) == 0) return true;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return Restarted([&] { return Sys().truncate(self.c_str(), size); }) == 0;
}

// Makes `bytes` the file's whole content, durable. The file is cut only where it is longer: a
// rewrite that grows it never passes through a shorter file.
bool Rewrite(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = Restarted([&] {
      return Sys().pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    });
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  struct stat st {};
  const auto size = static_cast<off_t>(bytes.size());
  if (Sys().fstat(fd, &st) != 0 || (st.st_size != size && !Truncate(fd, size))) return false;
  return Restarted([&] { return Sys().fdatasync(fd); }) == 0;
}

// Writes `bytes` over the file `fd` is open on, closes it and reads the file back by its name: a
// file server's client may have taken the writes and not passed them on.
WriteResult WrittenAndReadBack(const fs::path& path, FileDescriptor& fd, std::string_view bytes) {
  if (!Rewrite(fd.get(), bytes) || !fd.Close()) return WriteResult::Failure(errno);
  const FileNow landed = FileNow::Read(path);
  if (!landed.Exists())
    return WriteResult::Failure(landed.found == FileNow::Found::Missing ? ENOENT : landed.error);
  // Something else than was written: as a write the device did not keep.
  return landed.bytes == bytes ? WriteResult(WriteOutcome::Done) : WriteResult::Failure(EIO);
}

bool UnnamedUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

bool CannotCreateIn(int error) {
  return error == EACCES || error == EPERM;
}

// Removes a file of ours that another machine's write may have open for a moment (to see whether
// it is a leftover), which some file servers answer by refusing to remove it: tried again for a
// short while.
void RemoveSoon(const fs::path& path) {
  constexpr int kTries = 25;
  constexpr auto kPause = std::chrono::milliseconds(20);
  for (int tried = 1; Sys().unlinkat(AT_FDCWD, path.c_str(), 0) != 0 && errno != ENOENT; ++tried) {
    if (tried == kTries) return;
    std::this_thread::sleep_for(kPause);
  }
}

// Whether files in `folder` can have a second name, asked of its file system once a process by
// linking a new file. One that cannot (the FUSE SMB client: no hard links, no unnamed files) does
// not rename one file over another in one step either: it removes the old file first, and refuses
// to rename or remove a file that is open, which can leave no file at all.
bool LinksFiles(const fs::path& file, TemporaryNames& names) {
  static std::mutex asked;
  static std::map<dev_t, bool> answers;
  const fs::path folder = FolderOf(file);
  struct stat st {};
  if (Sys().stat(folder.c_str(), &st) != 0) return false;
  const std::lock_guard lock(asked);
  if (const auto known = answers.find(st.st_dev); known != answers.end()) return known->second;
  const fs::path probe = names.Next(file), second = names.Next(file);
  FileDescriptor fd(Restarted(
      [&] { return Sys().open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }));
  if (!fd.valid()) return false;
  // Closed before anything else is done with it, as some servers refuse an open file.
  static_cast<void>(fd.Close());
  const bool linked = Sys().linkat(AT_FDCWD, probe.c_str(), AT_FDCWD, second.c_str(), 0) == 0;
  const int error = errno;
  if (linked) RemoveSoon(second);
  RemoveSoon(probe);
  // Only a clear answer is kept: a folder that refused the probe's file says nothing of its file
  // system.
  if (linked || error == EPERM || Unsupported(error) || error == ENOSYS) {
    answers[st.st_dev] = linked;
  }
  return linked;
}

}  // namespace

FileNow FileNow::Open(const fs::path& path) {
  FileNow current;
  // Not blocking on a pipe that bears the name.
  current.fd = FileDescriptor(
      Restarted([&] { return Sys().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0); }));
  if (!current.fd.valid()) {
    current.error = errno;
    current.found = errno == ENOENT || errno == ENOTDIR ? Found::Missing : Found::Unreadable;
    return current;
  }
  struct stat st {};
  if (Sys().fstat(current.fd.get(), &st) != 0) {
    current.found = Found::Unreadable;
    current.error = errno;
    current.fd = FileDescriptor();
    return current;
  }
  return Opened(std::move(current.fd), st);
}

FileNow FileNow::Opened(FileDescriptor fd, const struct stat& st) {
  FileNow current = Lent(fd.get(), st);
  if (current.Exists()) current.fd = std::move(fd);
  return current;
}

FileNow FileNow::Lent(int fd, const struct stat& st) {
  FileNow current;
  current.st = st;
  current.found = Found::Unreadable;
  // NOLINTBEGIN(bugprone-branch-clone)
  if (fd < 0) {
    current.error = errno;
  } else if (!S_ISREG(current.st.st_mode)) {
    current.error = EISDIR;
  } else if (static_cast<size_t>(current.st.st_size) > kMaxBytes) {
    current.error = EFBIG;
  } else {
    current.found = Found::File;
    current.open_ = fd;
  }
  // NOLINTEND(bugprone-branch-clone)
  return current;
}

bool FileNow::ReadBytes() {
  // The size was checked at the open and is checked again here, for a file that grows meanwhile.
  // Room for the whole file is made at once: a large file is not copied as its content grows.
  bytes.reserve(bytes.size() + static_cast<size_t>(st.st_size) + 1);
  if (!ReadUpTo(open_, kMaxBytes + 1, bytes)) {
    error = errno;
  } else if (bytes.size() > kMaxBytes) {
    error = EFBIG;
  } else {
    return true;
  }
  found = Found::Unreadable;
  bytes.clear();
  fd = FileDescriptor();
  open_ = -1;
  return false;
}

FileNow FileNow::Read(const fs::path& path) {
  FileNow current = Open(path);
  if (current.Exists()) current.ReadBytes();
  return current;
}

fs::path TemporaryNames::Next(const fs::path& file) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix;
  for (size_t i = 0; i < kSuffixDigits; ++i) suffix += kDigits[random_() % 16];
  return FolderOf(file) / Of(file, suffix);
}

std::string TemporaryNames::Of(const fs::path& file, std::string_view suffix) {
  return "." + file.filename().string().substr(0, kNameBytes) + "." + std::string(suffix) + ".tmp";
}

bool TemporaryNames::IsOf(const fs::path& file, std::string_view name) {
  const std::string head = "." + file.filename().string().substr(0, kNameBytes) + ".";
  if (name.size() != head.size() + kSuffixDigits + 4 || !name.starts_with(head) ||
      !name.ends_with(".tmp")) {
    return false;
  }
  const std::string_view digits = name.substr(head.size(), kSuffixDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void TemporaryNames::RemoveStale(const fs::path& file) {
  const Folder folder(FolderOf(file));
  if (!folder.Valid()) return;
  while (const dirent* entry = folder.Next()) {
    if (!IsOf(file, entry->d_name)) continue;
    FileDescriptor fd(Restarted([&] {
      return Sys().openat(folder.Fd(), entry->d_name,
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
    }));
    struct stat held {};
    // Only a regular file that no live write holds.
    if (!fd.valid() || Sys().fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
        Sys().flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    // Closed before it is removed: some file servers refuse to remove a file that is open, and
    // another machine's write may be removing it at this moment. Removed only while the name
    // still names it.
    static_cast<void>(fd.Close());
    struct stat named {};
    if (Sys().fstatat(folder.Fd(), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(held, named)) {
      Sys().unlinkat(folder.Fd(), entry->d_name, 0);
    }
  }
}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    Discard();
    fd_ = std::move(other.fd_);
    named_ = std::exchange(other.named_, {});
    device_ = other.device_;
  }
  return *this;
}

WriteResult Replacement::Make(const fs::path& path, const FileNow& old, std::string_view bytes,
                              TemporaryNames& names, Replacement& made) {
  const fs::path folder = FolderOf(path);
  // A new file gets the usual mode under the umask; an existing one its own (the owner's and
  // the set-ID bits are set once the file is the owner's).
  const mode_t mode = old.Exists() ? old.st.st_mode & 0777 : 0666;
  Replacement fresh;
  fresh.fd_ = CreateUnnamed(folder, mode);
  if (!fresh.fd_.valid()) {
    if (CannotCreateIn(errno)) return WriteOutcome::CannotReplace;
    if (!UnnamedUnsupported(errno)) return WriteResult::Failure(errno);
    // Where a rename over the file is not one step, the file is written in place.
    if (!LinksFiles(path, names)) return WriteOutcome::CannotReplace;
    for (int attempt = 0; attempt < kNameAttempts && !fresh.fd_.valid(); ++attempt) {
      const fs::path named = names.Next(path);
      fresh.fd_ = FileDescriptor(Restarted([&] {
        return Sys().open(named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      }));
      if (fresh.fd_.valid()) {
        fresh.named_ = named;
      } else if (errno != EEXIST) {
        return CannotCreateIn(errno) ? WriteOutcome::CannotReplace : WriteResult::Failure(errno);
      }
    }
    if (!fresh.fd_.valid()) return WriteResult::Failure(EEXIST);
  }
  // A named one is held until it is closed for the rename: a temporary file nobody holds is left
  // over from a write that died (a write of this file takes the file's turn first, so none takes
  // it for a leftover in between). Where locks are not to be had (a share without a lock
  // service) the write goes on unlocked. An unnamed one is never left over.
  if (!fresh.named_.empty()) Restarted([&] { return Sys().flock(fresh.fd_.get(), LOCK_EX); });
  struct stat now {};
  if (Sys().fstat(fresh.fd_.get(), &now) != 0) return WriteResult::Failure(errno);
  fresh.device_ = now.st_dev;
  if (old.Exists() && !CarryOver(path, old.st, old.Fd(), fresh.fd_.get(), now)) {
    return WriteOutcome::CannotReplace;
  }
  if (!WriteAll(fresh.fd_.get(), bytes)) return WriteResult::Failure(errno);
  made = std::move(fresh);
  return WriteOutcome::Done;
}

WriteResult Replacement::MakeDurable() const {
  if (Restarted([&] { return Sys().fdatasync(fd_.get()); }) != 0) {
    return WriteResult::Failure(errno);
  }
  return WriteOutcome::Done;
}

WriteResult Replacement::PutInPlace(const fs::path& path, const FileStamp& old,
                                    std::string_view original, TemporaryNames& names) {
  // The file must still be the one the new content was made from.
  if (!(StampOf(path) == old)) {
    Discard();
    return WriteOutcome::Raced;
  }
  if (named_.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    for (int attempt = 0; attempt < kNameAttempts && named_.empty(); ++attempt) {
      const fs::path temporary = names.Next(path);
      if (Sys().linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) ==
          0) {
        named_ = temporary;
      } else if (errno != EEXIST) {
        const int error = errno;
        Discard();
        return CannotCreateIn(error) ? WriteOutcome::CannotReplace : WriteResult::Failure(error);
      }
    }
    if (named_.empty()) {
      Discard();
      return WriteResult::Failure(EEXIST);
    }
  }
  // Closed before it is renamed: some file servers refuse to rename a file that is open. A write
  // error the close shows leaves the old file in place.
  if (!fd_.Close()) {
    const int error = errno;
    Discard();
    return WriteResult::Failure(error);
  }
  // A new file never takes the place of one made meanwhile by someone else.
  const char* from = named_.c_str();
  int renamed = old.exists
                    ? Sys().rename(from, path.c_str())
                    : Sys().renameat2(AT_FDCWD, from, AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  // A file system without the flag: a hard link takes the name only if nothing bears it now;
  // where there are no hard links either, a plain rename does.
  if (renamed != 0 && !old.exists && errno == EINVAL) {
    renamed = Sys().linkat(AT_FDCWD, from, AT_FDCWD, path.c_str(), 0);
    if (renamed == 0) {
      Sys().unlinkat(AT_FDCWD, from, 0);
    } else if (errno != EEXIST) {
      renamed = Sys().rename(from, path.c_str());
    }
  }
  if (renamed != 0) {
    const int error = errno;
    Discard();
    struct stat now {};
    if (old.exists && Sys().lstat(path.c_str(), &now) != 0 && errno == ENOENT) {
      static_cast<void>(WriteNew(path, original));
      return WriteResult::Failure(error);
    }
    // The folder lets no one replace another's file (sticky), or our temporary file was taken
    // for a leftover, or the new file was made meanwhile.
    if (error == EPERM || error == EACCES) return WriteOutcome::CannotReplace;
    return error == ENOENT || error == EEXIST ? WriteOutcome::Raced : WriteResult::Failure(error);
  }
  // The new file is in place; the rename becomes durable when its file system is synced.
  named_.clear();
  return WriteOutcome::Done;
}

void Replacement::Discard() {
  // Closed before it is removed: some file servers refuse to remove a file that is open.
  fd_ = FileDescriptor();
  if (!named_.empty()) RemoveSoon(named_);
  named_.clear();
}

WriteResult WriteInPlace(const fs::path& path, const FileNow& old, std::string_view bytes) {
  FileDescriptor fd(
      Restarted([&] { return Sys().open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK, 0); }));
  if (!fd.valid()) return WriteResult::Failure(errno);
  struct stat st {};
  if (Sys().fstat(fd.get(), &st) != 0) return WriteResult::Failure(errno);
  if (!(FileStamp::Of(st) == old.Stamp())) return WriteOutcome::Raced;
  // What landed is read back through a new descriptor: a file server's client may have taken the
  // writes and not passed them on.
  const WriteResult written = WrittenAndReadBack(path, fd, bytes);
  if (written.Done()) return written;
  // Failed midway, or something else landed: the old content goes back, so that an error leaves
  // the file as it was rather than torn.
  if (!fd.valid()) {
    fd = FileDescriptor(
        Restarted([&] { return Sys().open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK, 0); }));
  }
  if (fd.valid()) Rewrite(fd.get(), old.bytes);
  return written;
}

WriteResult WriteNew(const fs::path& path, std::string_view bytes) {
  FileDescriptor fd(Restarted([&] {
    return Sys().open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0666);
  }));
  if (!fd.valid()) return errno == EEXIST ? WriteOutcome::Raced : WriteResult::Failure(errno);
  const WriteResult written = WrittenAndReadBack(path, fd, bytes);
  if (written.Done()) return written;
  // No file was there before: none is left.
  fd = FileDescriptor();
  Sys().unlinkat(AT_FDCWD, path.c_str(), 0);
  return written;
}

}  // namespace platform::posix
