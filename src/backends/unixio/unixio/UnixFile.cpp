#include "unixio/UnixFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/ssExcept.h"
#include "platform/FileSystem.h"
#include "portable/ErrnoCodes.h"
#include "unixio/SystemCalls.h"

namespace platform::posix {
namespace {

namespace fs = std::filesystem;

// Lines are read in pieces of this size: no more of a file than the lines asked for.
constexpr size_t kLineChunk = 4096;
// Room for a link's target at first; more when it does not fit.
constexpr size_t kLinkTargetBytes = 256;

// The type bits of what the path names, as `look` (stat or lstat) sees it; none with errno set
// when it cannot be looked up.
std::optional<mode_t> TypeOf(int (*look)(const char*, struct stat*), const fs::path& path) {
  struct stat st {};
  if (look(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mode & S_IFMT;
}

// A path the system allocated, taken over.
std::optional<fs::path> TakePath(char* allocated) {
  const std::unique_ptr<char, decltype(&std::free)> owned(allocated, &std::free);
  if (!owned) return std::nullopt;
  return fs::path(owned.get());
}

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) Sys().close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) Sys().close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

// Not made again on EINTR: Linux has closed the descriptor by then.
bool FileDescriptor::Close() {
  return Sys().close(Release()) == 0;
}

Folder::Folder(const std::filesystem::path& path) : dir_(Sys().opendir(path.c_str())) {}

Folder::~Folder() {
  if (dir_ != nullptr) Sys().closedir(dir_);
}

int Folder::Fd() const {
  return ::dirfd(dir_);
}

const dirent* Folder::Next() const {
  errno = 0;
  return Sys().readdir(dir_);
}

bool IsDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

FileDescriptor OpenFile(const fs::path& path, int flags, mode_t mode) {
  return FileDescriptor(Restarted([&] { return Sys().open(path.c_str(), flags, mode); }));
}

bool ReadUpTo(int fd, size_t limit, std::string& bytes) {
  const size_t start = bytes.size();
  char chunk[65536];
  while (bytes.size() - start < limit) {
    const size_t want = std::min(sizeof chunk, limit - (bytes.size() - start));
    const ssize_t got = Restarted([&] { return Sys().read(fd, chunk, want); });
    if (got < 0) return false;
    if (got == 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = Restarted([&] { return Sys().write(fd, bytes.data(), bytes.size()); });
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool LineReader::Next(std::string& line) {
  for (;;) {
    const size_t end = buffer_.find('\n', next_);
    if (end != std::string::npos) {
      line.assign(buffer_, next_, end - next_);
      next_ = end + 1;
      return true;
    }
    if (state_ != State::Reading) {
      if (state_ == State::Failed || next_ == buffer_.size()) return false;
      line.assign(buffer_, next_);
      next_ = buffer_.size();
      return true;
    }
    buffer_.erase(0, next_);
    next_ = 0;
    const size_t had = buffer_.size();
    if (!ReadUpTo(fd_, kLineChunk, buffer_)) {
      state_ = State::Failed;
    } else if (buffer_.size() == had) {
      state_ = State::Ended;
    }
  }
}

std::optional<mode_t> FileType(const fs::path& path) {
  return TypeOf(Sys().stat, path);
}

std::optional<mode_t> LinkType(const fs::path& path) {
  return TypeOf(Sys().lstat, path);
}

bool IsDirectory(const fs::path& path) {
  return S_ISDIR(FileType(path).value_or(0));
}

bool IsRegularFile(const fs::path& path) {
  return S_ISREG(FileType(path).value_or(0));
}

bool WritableFile(const fs::path& path, const struct stat& st) {
  // The owner's own bit decides for the owner, as the system decides; anyone else is asked
  // about.
  if (ReadOnly(st)) return false;
  if (st.st_uid != Sys().geteuid() || (st.st_mode & S_IWUSR) == 0) {
    if (Sys().access(path.c_str(), W_OK) != 0) return false;
  }
  // The bits are what this system knows; a file server decides for itself (a read-only share, a
  // file the share's account may not write) and says so when the file is opened for writing.
  // Opened without creating, cutting or waiting, and closed at once: nothing of the file changes.
  const FileDescriptor fd(Restarted(
      [&] { return Sys().open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0); }));
  return fd.valid() || (errno != EACCES && errno != EPERM && errno != EROFS);
}

bool IsLink(const fs::path& path) {
  return S_ISLNK(LinkType(path).value_or(0));
}

bool NameExists(const fs::path& path) {
  return LinkType(path).has_value();
}

std::optional<fs::path> ReadLink(const fs::path& link) {
  std::string target(kLinkTargetBytes, '\0');
  for (;;) {
    const ssize_t length = Sys().readlink(link.c_str(), target.data(), target.size());
    if (length < 0) return std::nullopt;
    // A target that fills the room may have been cut off.
    if (static_cast<size_t>(length) < target.size()) {
      target.resize(static_cast<size_t>(length));
      return fs::path(target);
    }
    target.resize(target.size() * 2);
  }
}

std::optional<fs::path> RealPath(const fs::path& path) {
  return TakePath(Sys().realpath(path.c_str(), nullptr));
}

std::optional<fs::path> CurrentFolder() {
  return TakePath(Sys().getcwd(nullptr, 0));
}

FileStamp FileStamp::Of(const struct stat& st) {
  return {true,
          st.st_dev,
          st.st_ino,
          st.st_size,
          st.st_mtim.tv_sec,
          st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec,
          st.st_ctim.tv_nsec};
}

FileStamp StampOf(const std::filesystem::path& path) {
  struct stat st {};
  if (Sys().stat(path.c_str(), &st) != 0) return {};
  return FileStamp::Of(st);
}

int OpenError(const fs::path& path, int error) {
  if (error == ENOENT && !IsDirectory(path.parent_path())) return ENOTDIR;
  return error;
}

fs::path ExecutablePath() {
  return ReadLink("/proc/self/exe").value_or(fs::path());
}

void RaiseReadError(StringView file, int error) {
  throw EInOutError(Format(SFileReadError, {file, IntToStr(FileReadErrorCode(error))}));
}

}  // namespace platform::posix
