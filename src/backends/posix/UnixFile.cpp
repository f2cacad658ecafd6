/*
 * Owns descriptors and open folders, carries reads and writes through partial transfers, and
 * stamps file states. The read and write loops report failure as false with the cause in errno, so
 * a caller must take errno before its next call. OpenError refines such a value, and
 * RaiseReadError turns one into the exception that carries a Windows code.
 */
#include "posix/UnixFile.h"

#include <unistd.h>

#include <cerrno>

#include "base/ssExcept.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"
#include "posix/SystemCalls.h"

namespace platform::posix {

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
  // Release comes first, so the destructor finds -1 and does not close the number again, even when
  // close fails.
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
  // readdir leaves errno alone at the end of the folder, so only a cleared errno tells the end
  // from an error.
  errno = 0;
  return Sys().readdir(dir_);
}

bool ReadUpTo(int fd, size_t limit, std::string& bytes) {
  const size_t start = bytes.size();
  char chunk[65536];
  while (bytes.size() - start < limit) {
    // With a limit of 70000, full reads ask for 65536 and then 4464 bytes. Reaching the limit
    // returns true just as the end of the file does.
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
      // A write that takes nothing sets no errno and would repeat forever.
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

FileStamp FileStamp::Of(const struct stat& st) {
  // Values follow the field order of FileStamp; the leading true sets `exists`, so no stamp made
  // here equals a default one.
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

int OpenError(const std::filesystem::path& path, int error) {
  std::error_code ec;
  // ENOENT for /a/b.ini becomes ENOTDIR when /a is no folder, which WindowsErrorCode maps to
  // kPathNotFound.
  if (error == ENOENT && !std::filesystem::is_directory(path.parent_path(), ec)) return ENOTDIR;
  return error;
}

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  // The error_code overload gives an empty path on failure instead of throwing.
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

int WindowsErrorCode(int error) {
  namespace winerror = platform::winerror;
  switch (error) {
    case ENOENT:
      return winerror::kFileNotFound;
    case ENOTDIR:
      return winerror::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return winerror::kAccessDenied;
    case EFBIG:
      return winerror::kFileTooLarge;  // more than the reader takes in
    default:
      return winerror::kReadFault;
  }
}

void RaiseReadError(StringView file, int error) {
  throw EInOutError(Format(SFileReadError, {file, IntToStr(WindowsErrorCode(error))}));
}

}  // namespace platform::posix
