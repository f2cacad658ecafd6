// Runs on other machines append to a log on a share at the same moment: a lock on the whole file
// (a record lock, which NFS and SMB carry to the server) keeps each record whole, and the record
// goes where the file ends once the lock is held. The file is not opened for appending: some
// network clients fail that and then every call for seconds after (the FUSE SMB client loses its
// connection).
#include "platform/RecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "unixio/SystemCalls.h"
#include "unixio/UnixFile.h"

namespace platform {
namespace {

using posix::FileDescriptor;
using posix::Restarted;
using posix::Sys;

// Locks the whole file for the scope, waiting for another run's record; no lock where the file
// system keeps none.
class WholeFileLock {
 public:
  explicit WholeFileLock(int fd) : fd_(fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (Restarted([&] { return Sys().fcntlLock(fd_, F_SETLKW, &whole); }) == 0) {
      locked_ = true;
    } else if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) {
      error_ = 0;
    } else {
      error_ = errno;
    }
  }
  ~WholeFileLock() {
    if (!locked_) return;
    struct flock whole {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    Sys().fcntlLock(fd_, F_SETLK, &whole);
  }
  WholeFileLock(const WholeFileLock&) = delete;
  WholeFileLock& operator=(const WholeFileLock&) = delete;

  int Error() const { return error_; }

 private:
  int fd_;
  bool locked_ = false;
  int error_ = 0;
};

class PosixRecordFile final : public IRecordFile {
 public:
  explicit PosixRecordFile(FileDescriptor file) : file_(std::move(file)) {}

  int Append(std::string_view record) override {
    const WholeFileLock lock(file_.get());
    if (lock.Error() != 0) return lock.Error();
    struct stat st {};
    if (Sys().fstat(file_.get(), &st) != 0) return errno;
    off_t end = st.st_size;
    while (!record.empty()) {
      const ssize_t written =
          Restarted([&] { return Sys().pwrite(file_.get(), record.data(), record.size(), end); });
      if (written < 0) return errno;
      if (written == 0) return EIO;
      record.remove_prefix(static_cast<size_t>(written));
      end += written;
    }
    // A file that cannot be synced (a pipe's or a device's) has nothing to make durable.
    if (Restarted([&] { return Sys().fsync(file_.get()); }) != 0 && errno != EINVAL) return errno;
    return 0;
  }

  void Forget() override { static_cast<void>(file_.Release()); }

 private:
  FileDescriptor file_;
};

}  // namespace

TOpenedRecordFile OpenRecordFile(StringView path) {
  const std::string unixPath = StringToUtf8(path);
  TOpenedRecordFile opened;
  FileDescriptor file(Restarted([&] {
    return Sys().open(unixPath.c_str(),
                      O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0644);
  }));
  struct stat st {};
  if (!file.valid() || Sys().fstat(file.get(), &st) != 0) {
    opened.Error = errno;
    return opened;
  }
  if (!S_ISREG(st.st_mode)) {
    opened.NotAFile = true;
    return opened;
  }
  opened.File = std::make_unique<PosixRecordFile>(std::move(file));
  return opened;
}

}  // namespace platform
