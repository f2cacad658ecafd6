#include "unixio/SystemCalls.h"

#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstddef>

namespace platform::posix {
namespace {

// Each entry by its name, so that two entries of one type cannot change places unseen.
constexpr SystemCalls kReal = {
    .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    .openat = [](int dirFd, const char* path, int flags,
                 mode_t mode) { return ::openat(dirFd, path, flags, mode); },
    .close = ::close,
    .dupCloexec = [](int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); },
    .read = ::read,
    .write = ::write,
    .pwrite = ::pwrite,
    .ftruncate = ::ftruncate,
    .truncate = ::truncate,
    .flock = ::flock,
    .fcntlLock = [](int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); },
    .fdatasync = ::fdatasync,
    .fsync = ::fsync,
    .syncfs = ::syncfs,
    .fchown = ::fchown,
    .fchmod = ::fchmod,
    .flistxattr = ::flistxattr,
    .fgetxattr = ::fgetxattr,
    .fsetxattr = ::fsetxattr,
    .fremovexattr = ::fremovexattr,
    .linkat = ::linkat,
    .renameat2 = ::renameat2,
    .rename = ::rename,
    .unlinkat = ::unlinkat,
    .mkdir = ::mkdir,
    .rmdir = ::rmdir,
    .stat = ::stat,
    .lstat = ::lstat,
    .fstat = ::fstat,
    .fstatat = ::fstatat,
    .readlink = ::readlink,
    .readlinkat = ::readlinkat,
    .access = ::access,
    .statfs = ::statfs,
    .fstatfs = ::fstatfs,
    .realpath = ::realpath,
    .getcwd = ::getcwd,
    .opendir = ::opendir,
    .fdopendir = ::fdopendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .geteuid = ::geteuid,
    .getresuid = ::getresuid,
    .getresgid = ::getresgid,
    .getpwuid_r = ::getpwuid_r,
    .initgroups = ::initgroups,
    .setgid = ::setgid,
    .setuid = ::setuid,
    .capget =
        [](cap_user_header_t header, cap_user_data_t data) {
          return static_cast<int>(::syscall(SYS_capget, header, data));
        },
    .clock_gettime = ::clock_gettime,
    .gettid = ::gettid,
    .fork = ::fork,
    .setsid = ::setsid,
    .waitpid = ::waitpid,
    .kill = ::kill,
    .sigaction = ::sigaction,
    .chdir = ::chdir,
    .pipe2 = ::pipe2,
    .dup2 = ::dup2,
    .close_range = ::close_range,
    .fcntlSetFlags = [](int fd, int flags) { return ::fcntl(fd, F_SETFL, flags); },
    .poll = ::poll,
};

// Walks ForEachSystemCall's list: whether it names each entry once and each is filled above, and
// how many it names. As many names as the table has entries, each once, is every entry: one
// added to the table but not to the list, or not filled here, does not compile.
struct ListCheck {
  SystemCalls named{};
  size_t count = 0;
  bool sound = true;

  template <auto Entry>
  constexpr void operator()(const char* /*name*/) {
    sound = sound && named.*Entry == nullptr && kReal.*Entry != nullptr;
    named.*Entry = kReal.*Entry;
    ++count;
  }
};

constexpr ListCheck WalkList() {
  ListCheck check;
  ForEachSystemCall(check);
  return check;
}

static_assert(WalkList().sound, "ForEachSystemCall names an entry twice or one left unfilled");
static_assert(WalkList().count * sizeof(void (*)()) == sizeof(SystemCalls),
              "ForEachSystemCall does not name every entry of SystemCalls");

constinit SystemCalls gCalls = kReal;

}  // namespace

SystemCalls& Sys() {
  return gCalls;
}

const SystemCalls& RealSystemCalls() {
  return kReal;
}

}  // namespace platform::posix
