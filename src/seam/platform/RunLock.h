// Turns between the runs of the tool on one machine. A run holds the turn while it reads and
// writes the database settings files, so that two runs started together (a logon script starting
// the tool for two users at once) take turns instead of one reading a file that the other is
// halfway through writing; the second run then finds those folders repaired.
#pragma once

#include <chrono>

#include "platform/Seam.h"

namespace platform {

// How long a run waits for another run's turn: a run of the tool holds it for seconds, so a turn
// held longer is held by something stuck, and the user is told rather than left with a window that
// waits for good.
inline constexpr std::chrono::milliseconds kRunTurnWait{60'000};

// What a run's wait for the turn came to.
enum class TRunTurn {
  Held,  // the turn is the run's until Release
  None,  // no turn can be had here: the run goes on without one, as before runs took turns
  Busy,  // another holder kept it past the wait
};

class IRunLock {
 public:
  virtual ~IRunLock() = default;
  // Waits up to kRunTurnWait until no other run on the machine holds the turn, then holds it; a
  // turn whose holder ended without giving it back is taken over. The calling thread's windows go
  // on answering while it waits.
  [[nodiscard]] virtual TRunTurn Acquire() = 0;
  // Gives back the turn that Acquire gave, from the thread that acquired it.
  virtual void Release() = 0;

  static IRunLock& Native();
};

// The active service's turn, held when it could be had until Release or the guard's end.
class ScopedRunLock {
 public:
  ScopedRunLock() : lock_(Get<IRunLock>()), turn_(lock_.Acquire()) {}
  ~ScopedRunLock() { Release(); }
  ScopedRunLock(const ScopedRunLock&) = delete;
  ScopedRunLock& operator=(const ScopedRunLock&) = delete;

  // Another holder kept the turn past the wait: the run must not go on.
  bool Busy() const { return turn_ == TRunTurn::Busy; }
  void Release() {
    if (turn_ == TRunTurn::Held) lock_.Release();
    turn_ = TRunTurn::None;
  }

 private:
  IRunLock& lock_;
  TRunTurn turn_;
};

}  // namespace platform
