/*
 * Waits in rounds: each round ends when the object is signalled, input arrives or the time runs
 * out, and input is dispatched before the next round begins. One deadline, set on entry, is shared
 * by all rounds.
 */
#include "win32/Answering.h"

namespace platform::win32 {

Waited WaitAnswering(HANDLE object, std::chrono::milliseconds wait) {
  const DWORD count = object != nullptr ? 1 : 0;
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait.count());
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    // The subtraction is unsigned, so a passed deadline must give 0: with deadline 5000, 4800
    // leaves 200, while 5010 would wrap to a huge wait.
    const auto left = static_cast<DWORD>(now >= deadline ? 0 : deadline - now);
    const DWORD woke = MsgWaitForMultipleObjectsEx(count, count != 0 ? &object : nullptr, left,
                                                   QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_TIMEOUT) return Waited::TimedOut;
    if (count != 0 && woke == WAIT_OBJECT_0) return Waited::Signalled;
    if (count != 0 && woke == WAIT_ABANDONED_0) return Waited::Abandoned;
    // Input is reported as the index after the last handle: 1 with an object, 0 without.
    if (woke != WAIT_OBJECT_0 + count) return Waited::Failed;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return Waited::Quit;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

}  // namespace platform::win32
