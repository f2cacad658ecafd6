// The system calls of the backend, each through one entry of one table. The shipped program pays
// an indirect call per system call and nothing more; a test or the benchmark replaces an entry
// for a while (ScopedSystemCall) to make a call fail, come back short, change the world first
// or be counted, while every other entry stays real.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <time.h>

#include <cerrno>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::posix {

struct SystemCalls {
  // Descriptors.
  int (*open)(const char* path, int flags, mode_t mode);
  int (*openat)(int dirFd, const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  int (*dupCloexec)(int fd);  // fcntl(F_DUPFD_CLOEXEC)
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*write)(int fd, const void* buffer, size_t size);
  ssize_t (*pwrite)(int fd, const void* buffer, size_t size, off_t offset);
  int (*ftruncate)(int fd, off_t size);
  int (*truncate)(const char* path, off_t size);
  int (*flock)(int fd, int operation);
  int (*fcntlLock)(int fd, int command, struct flock* lock);  // fcntl(F_OFD_SETLK, ...)
  // Durability.
  int (*fdatasync)(int fd);
  int (*fsync)(int fd);
  int (*syncfs)(int fd);
  // What a file is.
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fchmod)(int fd, mode_t mode);
  ssize_t (*flistxattr)(int fd, char* names, size_t size);
  ssize_t (*fgetxattr)(int fd, const char* name, void* value, size_t size);
  int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
  int (*fremovexattr)(int fd, const char* name);
  // Names.
  int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags);
  int (*renameat2)(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
  int (*rename)(const char* from, const char* to);
  int (*unlinkat)(int dirFd, const char* path, int flags);
  int (*mkdir)(const char* path, mode_t mode);
  int (*rmdir)(const char* path);
  // Look-ups.
  int (*stat)(const char* path, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  int (*fstat)(int fd, struct stat* st);
  int (*fstatat)(int dirFd, const char* path, struct stat* st, int flags);
  ssize_t (*readlink)(const char* path, char* target, size_t size);
  ssize_t (*readlinkat)(int dirFd, const char* path, char* target, size_t size);
  int (*access)(const char* path, int mode);
  int (*statfs)(const char* path, struct statfs* st);
  int (*fstatfs)(int fd, struct statfs* st);
  char* (*realpath)(const char* path, char* resolved);  // malloc'd when `resolved` is null
  char* (*getcwd)(char* buffer, size_t size);           // malloc'd when `buffer` is null
  // Folders.
  DIR* (*opendir)(const char* path);
  DIR* (*fdopendir)(int fd);
  dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  // Identity.
  uid_t (*geteuid)();
  int (*getresuid)(uid_t* real, uid_t* effective, uid_t* saved);
  int (*getresgid)(gid_t* real, gid_t* effective, gid_t* saved);
  // The error number itself (ERANGE: `buffer` is too small); `found` null when there is no entry.
  int (*getpwuid_r)(uid_t user, passwd* entry, char* buffer, size_t size, passwd** found);
  int (*initgroups)(const char* user, gid_t group);
  int (*setgid)(gid_t group);
  int (*setuid)(uid_t user);
  int (*capget)(cap_user_header_t header, cap_user_data_t data);
  // Time.
  int (*clock_gettime)(clockid_t clock, timespec* now);
  // Processes.
  pid_t (*gettid)();
  pid_t (*fork)();
  pid_t (*setsid)();
  pid_t (*waitpid)(pid_t child, int* status, int options);
  int (*kill)(pid_t process, int signal);
  int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* before);
  int (*chdir)(const char* path);
  // Descriptors of a process.
  int (*pipe2)(int* fds, int flags);  // fds: two, the read end first
  int (*dup2)(int fd, int to);
  int (*close_range)(unsigned first, unsigned last, int flags);
  int (*fcntlSetFlags)(int fd, int flags);  // fcntl(F_SETFL, flags)
  int (*poll)(pollfd* fds, nfds_t count, int timeout);
};

// Calls visitor.template operator()<&SystemCalls::entry>("entry") for every entry, in the order
// of the table: what walks the whole table (the benchmark's counters) walks this. SystemCalls.cpp
// checks at compile time that it names every entry once.
template <typename Visitor>
constexpr void ForEachSystemCall(Visitor&& visitor) {
#define DR4_SYSTEM_CALL(entry) visitor.template operator()<&SystemCalls::entry>(#entry)
  DR4_SYSTEM_CALL(open);
  DR4_SYSTEM_CALL(openat);
  DR4_SYSTEM_CALL(close);
  DR4_SYSTEM_CALL(dupCloexec);
  DR4_SYSTEM_CALL(read);
  DR4_SYSTEM_CALL(write);
  DR4_SYSTEM_CALL(pwrite);
  DR4_SYSTEM_CALL(ftruncate);
  DR4_SYSTEM_CALL(truncate);
  DR4_SYSTEM_CALL(flock);
  DR4_SYSTEM_CALL(fcntlLock);
  DR4_SYSTEM_CALL(fdatasync);
  DR4_SYSTEM_CALL(fsync);
  DR4_SYSTEM_CALL(syncfs);
  DR4_SYSTEM_CALL(fchown);
  DR4_SYSTEM_CALL(fchmod);
  DR4_SYSTEM_CALL(flistxattr);
  DR4_SYSTEM_CALL(fgetxattr);
  DR4_SYSTEM_CALL(fsetxattr);
  DR4_SYSTEM_CALL(fremovexattr);
  DR4_SYSTEM_CALL(linkat);
  DR4_SYSTEM_CALL(renameat2);
  DR4_SYSTEM_CALL(rename);
  DR4_SYSTEM_CALL(unlinkat);
  DR4_SYSTEM_CALL(mkdir);
  DR4_SYSTEM_CALL(rmdir);
  DR4_SYSTEM_CALL(stat);
  DR4_SYSTEM_CALL(lstat);
  DR4_SYSTEM_CALL(fstat);
  DR4_SYSTEM_CALL(fstatat);
  DR4_SYSTEM_CALL(readlink);
  DR4_SYSTEM_CALL(readlinkat);
  DR4_SYSTEM_CALL(access);
  DR4_SYSTEM_CALL(statfs);
  DR4_SYSTEM_CALL(fstatfs);
  DR4_SYSTEM_CALL(realpath);
  DR4_SYSTEM_CALL(getcwd);
  DR4_SYSTEM_CALL(opendir);
  DR4_SYSTEM_CALL(fdopendir);
  DR4_SYSTEM_CALL(readdir);
  DR4_SYSTEM_CALL(closedir);
  DR4_SYSTEM_CALL(geteuid);
  DR4_SYSTEM_CALL(getresuid);
  DR4_SYSTEM_CALL(getresgid);
  DR4_SYSTEM_CALL(getpwuid_r);
  DR4_SYSTEM_CALL(initgroups);
  DR4_SYSTEM_CALL(setgid);
  DR4_SYSTEM_CALL(setuid);
  DR4_SYSTEM_CALL(capget);
  DR4_SYSTEM_CALL(clock_gettime);
  DR4_SYSTEM_CALL(gettid);
  DR4_SYSTEM_CALL(fork);
  DR4_SYSTEM_CALL(setsid);
  DR4_SYSTEM_CALL(waitpid);
  DR4_SYSTEM_CALL(kill);
  DR4_SYSTEM_CALL(sigaction);
  DR4_SYSTEM_CALL(chdir);
  DR4_SYSTEM_CALL(pipe2);
  DR4_SYSTEM_CALL(dup2);
  DR4_SYSTEM_CALL(close_range);
  DR4_SYSTEM_CALL(fcntlSetFlags);
  DR4_SYSTEM_CALL(poll);
#undef DR4_SYSTEM_CALL
}

// The table every call of the backend goes through.
SystemCalls& Sys();

// Makes `call` again while a signal interrupts it before it has done anything (it answers -1
// with EINTR); for the calls that may block: open, read, write, ftruncate, flock and the syncs.
template <typename Call>
auto Restarted(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}
// The calls as the system makes them.
const SystemCalls& RealSystemCalls();

namespace detail {

template <typename Fn>
struct SystemCallSlot;

template <typename R, typename... A>
struct SystemCallSlot<R (*)(A...)> {
  using Next = std::function<R(A...)>;
  using Replacement = std::function<R(const Next& next, A... args)>;
  // One per entry: the entry as it was before any replacement, and the replacements in force,
  // innermost last; each passes a call on to the one before it.
  template <auto Entry>
  struct For {
    static inline R (*base)(A...) = nullptr;
    static inline std::vector<Replacement> replacements;

    static R CallAt(size_t level, A... args) {
      if (level == 0) return base(args...);
      const Next next = [level](A... passed) { return CallAt(level - 1, passed...); };
      return replacements[level - 1](next, args...);
    }
    static R Call(A... args) { return CallAt(replacements.size(), args...); }
  };
};

}  // namespace detail

// For its lifetime, the entry `Entry` (a member of SystemCalls) calls `replacement` with the
// call as it was before (to pass a call on) and the call's arguments. Scopes of one entry nest,
// innermost first; they are not for threads that call meanwhile.
template <auto Entry>
class ScopedSystemCall {
  using Fn = std::remove_cvref_t<decltype(std::declval<SystemCalls&>().*Entry)>;
  using Slot = typename detail::SystemCallSlot<Fn>::template For<Entry>;

 public:
  using Replacement = typename detail::SystemCallSlot<Fn>::Replacement;

  explicit ScopedSystemCall(Replacement replacement) {
    if (Slot::replacements.empty()) Slot::base = Sys().*Entry;
    Slot::replacements.push_back(std::move(replacement));
    Sys().*Entry = &Slot::Call;
  }
  ~ScopedSystemCall() {
    Slot::replacements.pop_back();
    if (Slot::replacements.empty()) Sys().*Entry = Slot::base;
  }
  ScopedSystemCall(const ScopedSystemCall&) = delete;
  ScopedSystemCall& operator=(const ScopedSystemCall&) = delete;
};

}  // namespace platform::posix
