// A write's turn at one settings file, taken as every build of the tool takes it (platform/
// Profile.h): an exclusive lock of the turn's bytes, far beyond the file's end, on the file
// itself. The lock is an open-file-description lock, which conflicts with the POSIX record locks
// that Wine makes of the Windows builds' LockFileEx and that file servers carry between their
// clients, and with another descriptor's lock in this very process.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "unixio/UnixFile.h"

namespace platform::posix {

class SettingsTurn {
 public:
  enum class Outcome {
    Held,      // the turn is this run's until the object goes
    Untaken,   // there is no turn to take: the file does not exist, may not be opened for
               // writing (the write will find that out), or its file system keeps no locks
    TimedOut,  // another holds the file's turn past the wait
    Ours,      // the file is one `ours` said this run holds the turn of already
  };
  using Ours = std::function<bool(const struct stat&)>;

  SettingsTurn() = default;

  // Waits up to `wait` for the turn at the file the path names. A file that another writer put
  // in its place while this one waited (the Linux build renames its new text over the old file)
  // is opened and waited for again. `Busy` is called once when the turn is someone else's at
  // first, before any waiting (a run lets go of the turns it holds there, so that two runs
  // never wait for each other).
  Outcome Take(const std::filesystem::path& path, std::chrono::milliseconds wait,
               const std::function<void()>& busy = {}, const Ours& ours = {});
  bool Held() const { return file_.valid(); }
  // Lets go of the turn.
  void Release() { file_ = FileDescriptor(); }
  // While held: the descriptor of the file, opened for reading and writing (at the start until
  // it is read), and the file's status once the turn was taken, when the path named it.
  int Fd() const { return file_.get(); }
  const struct stat& Status() const { return status_; }

 private:
  enum class Try { Held, Busy, Untaken, Ours };
  // One look at the turn of the file that `file` has open, opening the one the path names when
  // it has none.
  Try TryTake(const std::filesystem::path& path, FileDescriptor& file, const Ours& ours);

  FileDescriptor file_;
  struct stat status_ {};
};

}  // namespace platform::posix
