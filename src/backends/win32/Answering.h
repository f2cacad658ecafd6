// Waits on a thread whose windows must go on answering: the messages that come meanwhile are
// handled, so that a window that waits for another program's turn still paints and is never
// marked as not responding.
#pragma once

#include <windows.h>

#include <chrono>

namespace platform::win32 {

enum class Waited {
  Signalled,  // the object was signalled
  Abandoned,  // the object is a mutex whose holder ended without releasing it
  TimedOut,
  Quit,  // a quit message came, and was posted again for the loop that ends the program
  Failed,
};

// Waits up to `wait` for `object`, or only for the time to pass when it is null.
Waited WaitAnswering(HANDLE object, std::chrono::milliseconds wait);

}  // namespace platform::win32
