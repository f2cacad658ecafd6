// Turns between the runs of the tool on one machine. A run holds the turn while it reads and
// writes the database settings files, so that two runs started together (a logon script starting
// the tool for two users at once) take turns instead of one reading a file that the other is
// halfway through writing; the second run then finds those folders repaired.
#pragma once

#include "platform/Seam.h"

namespace platform {

class IRunLock {
 public:
  virtual ~IRunLock() = default;
  // Waits until no other run on the machine holds the turn, then holds it; a turn whose holder
  // ended without giving it back is taken over. False when no turn can be had: the run then goes
  // on without one, as it did before runs took turns.
  [[nodiscard]] virtual bool Acquire() = 0;
  // Gives back the turn that Acquire gave, from the thread that acquired it.
  virtual void Release() = 0;

  static IRunLock& Native();
};

// The active service's turn, held when it could be had until Release or the guard's end.
class ScopedRunLock {
 public:
  ScopedRunLock() : lock_(Get<IRunLock>()), held_(lock_.Acquire()) {}
  ~ScopedRunLock() { Release(); }
  ScopedRunLock(const ScopedRunLock&) = delete;
  ScopedRunLock& operator=(const ScopedRunLock&) = delete;

  void Release() {
    if (held_) lock_.Release();
    held_ = false;
  }

 private:
  IRunLock& lock_;
  bool held_;
};

}  // namespace platform
