// What the backend's file code shares: owners of a file descriptor and of an open folder, whole
// reads and writes, line by line reads, the questions about a path that the system answers, the
// stamp that tells one state of a file from another, and the error a failed read raises. Every
// call to the system goes through Sys().
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/ssText.h"

namespace platform::posix {

// Closes the descriptor it owns when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now, reporting what close reports (a delayed write error shows here).
  bool Close();

 private:
  int fd_;
};

// An open folder, read entry by entry; closed when it goes.
class Folder {
 public:
  explicit Folder(const std::filesystem::path& path);
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  bool Valid() const { return dir_ != nullptr; }
  // A descriptor of the folder for the *at calls; the folder keeps it.
  int Fd() const;
  // The next entry; null at the end (or on an error, with errno set).
  const dirent* Next() const;

 private:
  DIR* dir_;
};

// Whether `name`, an entry of a folder, is one of the "." and ".." that every folder lists.
bool IsDotEntry(const char* name);

// Opens `path` with `flags` (and `mode` for a file it creates), made again when a signal
// interrupts it; invalid with errno set when it cannot.
FileDescriptor OpenFile(const std::filesystem::path& path, int flags, mode_t mode = 0);

// Appends what the descriptor holds from its offset, up to `limit` bytes; false with errno set
// on a read error.
bool ReadUpTo(int fd, size_t limit, std::string& bytes);
// Writes all the bytes at the descriptor's offset; false with errno set when it cannot.
bool WriteAll(int fd, std::string_view bytes);

// Reads a descriptor's text a line at a time, as std::getline reads a stream: each line without
// its line end, the last one also when no line end follows it. A line that a read error cuts
// short is not given.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line; false at the end of the text or at a read error.
  bool Next(std::string& line);

 private:
  enum class State { Reading, Ended, Failed };

  int fd_;
  std::string buffer_;
  size_t next_ = 0;  // where the next line starts in buffer_
  State state_ = State::Reading;
};

// The type bits (S_IFMT) of what the path names, links followed; none with errno set when it
// cannot be looked up.
std::optional<mode_t> FileType(const std::filesystem::path& path);
// The same of the name itself, a link not followed.
std::optional<mode_t> LinkType(const std::filesystem::path& path);
// What the path names, links followed (IsDirectory, IsRegularFile) or not (IsLink, NameExists);
// false when it cannot be looked up.
bool IsDirectory(const std::filesystem::path& path);
// Whether this program may write the existing file `st` describes, as the Windows builds may.
bool WritableFile(const std::filesystem::path& path, const struct stat& st);
// A file without any write permission bit, which Wine shows as read-only, also to a user who may
// write it anyway.
inline bool ReadOnly(const struct stat& st) {
  return (st.st_mode & 0222) == 0;
}
bool IsRegularFile(const std::filesystem::path& path);
bool IsLink(const std::filesystem::path& path);
// Whether anything bears the name, a link that leads nowhere too.
bool NameExists(const std::filesystem::path& path);

// The target of a link, as the link holds it; none with errno set when the path is no link or
// cannot be read.
std::optional<std::filesystem::path> ReadLink(const std::filesystem::path& link);
// The absolute path of what `path` names, without links, "." or ".."; none with errno set when
// it cannot be resolved.
std::optional<std::filesystem::path> RealPath(const std::filesystem::path& path);
// The process's current folder; none with errno set when the system cannot tell it.
std::optional<std::filesystem::path> CurrentFolder();

// Identity and version of a file's contents: a change in place keeps the device, the inode, the
// size and even a modification time put back, but never the change time.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  time_t modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
  time_t changedSeconds = 0;
  long changedNanoseconds = 0;

  static FileStamp Of(const struct stat& st);
  bool operator==(const FileStamp&) const = default;
};

// The stamp of what the path names, links followed; one that does not exist when it cannot be
// found.
FileStamp StampOf(const std::filesystem::path& path);

// The errno of a failed open of `path` as Windows tells it apart: a file missing from a folder
// that is missing too is a path not found.
int OpenError(const std::filesystem::path& path, int error);

// The running program's file; empty when the system does not say.
std::filesystem::path ExecutablePath();

// Raises EInOutError with SFileReadError for the file as the caller named it, with the code a
// failed read of it answers.
[[noreturn]] void RaiseReadError(StringView file, int error);

}  // namespace platform::posix
