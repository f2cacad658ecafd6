#include "unixio/SettingsTurn.h"

#include <fcntl.h>

#include <algorithm>
#include <thread>

#include "platform/PassTime.h"
#include "platform/Profile.h"
#include "unixio/SystemCalls.h"

namespace platform::posix {

SettingsTurn::Outcome SettingsTurn::Take(const std::filesystem::path& path,
                                         std::chrono::milliseconds wait,
                                         const std::function<void()>& busy, const Ours& ours) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait;
  // A turn lasts one file's read, write and read-back: short pauses at first, then no more
  // than ten looks a second.
  std::chrono::milliseconds pause{2};
  bool told = false;
  file_ = FileDescriptor();
  FileDescriptor file;
  for (;;) {
    switch (TryTake(path, file, ours)) {
      case Try::Held:
        return Outcome::Held;
      case Try::Untaken:
        return Outcome::Untaken;
      case Try::Ours:
        return Outcome::Ours;
      case Try::Busy:
        break;
    }
    if (!told) {
      told = true;
      if (busy) {
        busy();
        continue;
      }
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return Outcome::TimedOut;
    platform::PassTime(std::chrono::ceil<std::chrono::milliseconds>(
        std::min<Clock::duration>(pause, deadline - now)));
    pause = std::min(pause * 2, std::chrono::milliseconds{100});
  }
}

SettingsTurn::Try SettingsTurn::TryTake(const std::filesystem::path& path, FileDescriptor& file,
                                        const Ours& ours) {
  // Opened for writing, as only a lock of a descriptor that may write is a write lock; without
  // blocking, whatever the name turns out to name. The file stays open while its turn is waited
  // for.
  if (!file.valid()) {
    file = FileDescriptor(Restarted(
        [&] { return Sys().open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0); }));
  }
  struct stat locked {};
  if (!file.valid() || Sys().fstat(file.get(), &locked) != 0 || !S_ISREG(locked.st_mode)) {
    return Try::Untaken;
  }
  // This run's own lock would keep it waiting for itself.
  if (ours && ours(locked)) return Try::Ours;
  struct flock turn {};
  turn.l_type = F_WRLCK;
  turn.l_whence = SEEK_SET;
  turn.l_start = static_cast<off_t>(kSettingsTurnOffset);
  turn.l_len = static_cast<off_t>(kSettingsTurnLength);
  const bool taken = Sys().fcntlLock(file.get(), F_OFD_SETLK, &turn) == 0;
  if (!taken && errno != EAGAIN && errno != EACCES) return Try::Untaken;
  // A writer that put a new file in the old one's place (the Linux build renames its new text
  // over the old file) leaves the turn of a file the name no longer names: the one it names
  // now is opened and waited for instead.
  struct stat named {};
  if (Sys().stat(path.c_str(), &named) != 0 || named.st_dev != locked.st_dev ||
      named.st_ino != locked.st_ino) {
    file = FileDescriptor();
    return Try::Busy;
  }
  if (!taken) return Try::Busy;
  file_ = std::move(file);
  status_ = named;
  return Try::Held;
}

}  // namespace platform::posix

namespace platform {
namespace {

TPassTime& PassTimeAs() {
  static TPassTime pass;
  return pass;
}

}  // namespace

void SetPassTime(TPassTime pass) {
  PassTimeAs() = std::move(pass);
}

void PassTime(std::chrono::milliseconds time) {
  if (const TPassTime& pass = PassTimeAs()) {
    pass(time);
  } else {
    std::this_thread::sleep_for(time);
  }
}

}  // namespace platform
