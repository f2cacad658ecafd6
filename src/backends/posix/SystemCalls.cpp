/*
 * Sends system calls through a table of function pointers. Sys() hands out the changeable table,
 * which the whole process shares without a lock. RealSystemCalls() gives the constant table that
 * it starts as a copy of.
 */
#include "posix/SystemCalls.h"

#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::posix {
namespace {

// Entries match the members of SystemCalls by position, so their order must follow that
// declaration. Variadic functions such as open need a lambda with fixed parameters.
constexpr SystemCalls kReal = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](int dirFd, const char* path, int flags, mode_t mode) {
      return ::openat(dirFd, path, flags, mode);
    },
    ::close,
    [](int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); },
    ::read,
    ::write,
    ::pwrite,
    ::ftruncate,
    ::truncate,
    ::flock,
    [](int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); },
    ::fdatasync,
    ::fsync,
    ::syncfs,
    ::fchown,
    ::fchmod,
    ::flistxattr,
    ::fgetxattr,
    ::fsetxattr,
    ::fremovexattr,
    ::linkat,
    ::renameat2,
    ::rename,
    ::unlinkat,
    ::mkdir,
    ::rmdir,
    ::stat,
    ::lstat,
    ::fstat,
    ::fstatat,
    ::readlink,
    ::readlinkat,
    ::access,
    ::statfs,
    ::fstatfs,
    ::realpath,
    ::getcwd,
    ::opendir,
    ::fdopendir,
    ::readdir,
    ::closedir,
    ::geteuid,
    ::initgroups,
    ::setgid,
    ::setuid,
    [](cap_user_header_t header, cap_user_data_t data) {
      return static_cast<int>(::syscall(SYS_capget, header, data));
    },
};

// constinit fills the table before constructors of static objects run, so those can already call
// Sys().
constinit SystemCalls gCalls = kReal;

}  // namespace

SystemCalls& Sys() {
  return gCalls;
}

const SystemCalls& RealSystemCalls() {
  return kReal;
}

}  // namespace platform::posix
