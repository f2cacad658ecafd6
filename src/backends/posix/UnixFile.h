// What the backend's file code shares: an owner of a file descriptor, whole reads and writes,
// the stamp that tells one state of a file from another, and the error a failed read raises.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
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

// Appends what the descriptor holds from its offset, up to `limit` bytes; false with errno set
// on a read error.
bool ReadUpTo(int fd, size_t limit, std::string& bytes);
// Writes all the bytes at the descriptor's offset; false with errno set when it cannot.
bool WriteAll(int fd, std::string_view bytes);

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

// The Windows error code that stands for an errno value.
int WindowsErrorCode(int error);
// Raises EInOutError with SFileReadError for the file as the caller named it.
[[noreturn]] void RaiseReadError(StringView file, int error);

}  // namespace platform::posix
