// A file's new content made beside it and put in its place in one step, keeping what the file
// is; or, where that would change what the file is, written in place.
//
// The new content goes to an unnamed file in the same folder (a named temporary file where the
// file system has no unnamed ones), which takes the old file's owner, group, mode and extended
// attributes (ACLs among them), and is closed and renamed over the old one once its data is
// durable. A temporary file is locked while it is open; one nobody holds is left over from a write
// that died and goes at the next write of its file.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "unixio/UnixFile.h"

namespace platform::posix {

// A file as read to be changed: whether it is there, its status, its whole content and a
// descriptor open on it for reading (which carries its attributes over to a replacement), its
// own or one it was lent.
struct FileNow {
  enum class Found { File, Missing, Unreadable };
  Found found = Found::Missing;
  int error = 0;  // errno of an unreadable file
  struct stat st {};
  std::string bytes;
  FileDescriptor fd;  // when the descriptor is its own

  bool Exists() const { return found == Found::File; }
  FileStamp Stamp() const { return Exists() ? FileStamp::Of(st) : FileStamp(); }
  // The descriptor open on the file; -1 when it is not there or could not be read.
  int Fd() const { return open_; }

  // Larger files are not profile files: reading one fails rather than fill the memory.
  static constexpr size_t kMaxBytes = size_t{64} << 20;
  // The file opened and its status taken, its content not read yet.
  static FileNow Open(const std::filesystem::path& path);
  // The file `fd` is open on, `st` its status, its content not read yet.
  static FileNow Opened(FileDescriptor fd, const struct stat& st);
  // The same through a descriptor that stays its owner's and must outlive this; read from its
  // offset.
  static FileNow Lent(int fd, const struct stat& st);
  // Reads the content of an opened file; false (and Unreadable) when it cannot be read whole.
  bool ReadBytes();
  // Open and ReadBytes.
  static FileNow Read(const std::filesystem::path& path);

 private:
  int open_ = -1;
};

enum class WriteOutcome {
  Done,
  Raced,          // the file changed meanwhile: nothing was written
  CannotReplace,  // a replacement would change what the file is: nothing was written
  Failed,
};

// How one file's write ended, and for a failure the errno that said why: every step of a write,
// from the read of the file to the check of what landed, answers with one.
struct WriteResult {
  WriteOutcome outcome = WriteOutcome::Failed;
  int error = EIO;

  // Any outcome but Failed, which needs its errno.
  WriteResult(WriteOutcome done)  // NOLINT(google-explicit-constructor)
      : outcome(done), error(done == WriteOutcome::Failed ? EIO : 0) {}
  // A failure for `why` (an errno; EIO for none).
  static WriteResult Failure(int why) {
    WriteResult failed(WriteOutcome::Failed);
    failed.error = why != 0 ? why : EIO;
    return failed;
  }
  bool operator==(WriteOutcome other) const { return outcome == other; }
  bool Done() const { return outcome == WriteOutcome::Done; }
  explicit operator bool() const { return Done(); }
};

// The names of a file's temporary files: "." + name + "." + 12 hex digits + ".tmp".
class TemporaryNames {
 public:
  std::filesystem::path Next(const std::filesystem::path& file);
  static std::string Of(const std::filesystem::path& file, std::string_view suffix);
  static bool IsOf(const std::filesystem::path& file, std::string_view name);
  // Removes the temporary files of `file` that no live write holds.
  static void RemoveStale(const std::filesystem::path& file);

 private:
  std::mt19937_64 random_{std::random_device{}()};
};

// A new content not yet in its file's place.
class Replacement {
 public:
  Replacement() = default;
  Replacement(Replacement&&) noexcept = default;
  Replacement& operator=(Replacement&& other) noexcept;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() { Discard(); }

  // Makes `bytes` the content of a new file beside `path`, with what the old file is carried
  // over when there is one.
  static WriteResult Make(const std::filesystem::path& path, const FileNow& old,
                          std::string_view bytes, TemporaryNames& names, Replacement& made);

  bool Valid() const { return fd_.valid(); }
  int Fd() const { return fd_.get(); }
  // The file system it is made on.
  dev_t Device() const { return device_; }
  // Its data on the disk.
  WriteResult MakeDurable() const;
  // Closes it and renames it over the file `old` stamps (over no file when `old` does not exist),
  // unless the path names something else now; anything but Done discards it. A
  // rename that failed after the file system had removed the old file (some network clients
  // rename over a file so) makes the old file anew from `original`, its bytes.
  WriteResult PutInPlace(const std::filesystem::path& path, const FileStamp& old,
                         std::string_view original, TemporaryNames& names);
  // Drops a replacement not placed, its temporary name with it.
  void Discard();

 private:
  FileDescriptor fd_;
  std::filesystem::path named_;  // its temporary name, while it has one
  dev_t device_ = 0;
};

// Writes the whole new content over the file `old` read, cut to its length and synced, as the
// Windows functions write a file, and reads it back: Raced when the file is no longer the one
// read. A write that fails or does not read back puts the old content back.
WriteResult WriteInPlace(const std::filesystem::path& path, const FileNow& old,
                         std::string_view bytes);

// Makes a new file holding `bytes` where no file is, written and synced in place, where a new
// file cannot take its place in one step: Raced when a file was made there meanwhile. A write
// that fails leaves no file.
WriteResult WriteNew(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform::posix
