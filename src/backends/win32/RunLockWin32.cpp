// Turns between runs: a named mutex in the global namespace, so that runs in different sessions
// of one machine (users of a terminal server) take turns too.
#include <windows.h>

#include <sddl.h>

#include "win32/Answering.h"
#include "win32/RunLockWin32.h"
#include "win32/UniqueHandle.h"

namespace platform {
namespace {

constexpr wchar_t kMutexName[] = L"Global\\DR4Recovery.DatabaseSettings";
// What every signed-in user may do with the mutex: wait for it and release it, nothing more.
constexpr DWORD kTurnRights = SYNCHRONIZE | MUTEX_MODIFY_STATE;
constexpr wchar_t kMutexSecurity[] = L"D:(A;;0x00100001;;;AU)";
static_assert(kTurnRights == 0x00100001, "the descriptor grants exactly the turn's rights");

// The machine's mutex, made by the first run that asks and opened by the others. A run of
// another user opens it with the rights it needs, which its descriptor grants; CreateMutexW
// would ask for all rights.
win32::UniqueHandle OpenTurnMutex() {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kMutexSecurity, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    descriptor = nullptr;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  win32::UniqueHandle mutex(
      CreateMutexW(descriptor != nullptr ? &attributes : nullptr, FALSE, kMutexName));
  if (descriptor != nullptr) LocalFree(descriptor);
  if (!mutex && GetLastError() == ERROR_ACCESS_DENIED) {
    mutex = win32::UniqueHandle(OpenMutexW(kTurnRights, FALSE, kMutexName));
  }
  return mutex;
}

class Win32RunLock final : public IRunLock {
 public:
  explicit Win32RunLock(std::chrono::milliseconds wait) : wait_(wait) {}

  TRunTurn Acquire() override {
    if (!mutex_) mutex_ = OpenTurnMutex();
    if (!mutex_) return TRunTurn::None;
    // An abandoned mutex is ours now: its holder ended mid-run, and each file it was writing is
    // as the profile functions left it.
    switch (win32::WaitAnswering(mutex_.Get(), wait_)) {
      case win32::Waited::Signalled:
      case win32::Waited::Abandoned:
        return TRunTurn::Held;
      case win32::Waited::TimedOut:
      case win32::Waited::Quit:
        return TRunTurn::Busy;
      case win32::Waited::Failed:
        break;
    }
    return TRunTurn::None;
  }

  void Release() override { ReleaseMutex(mutex_.Get()); }

 private:
  std::chrono::milliseconds wait_;
  win32::UniqueHandle mutex_;
};

}  // namespace

namespace win32 {

std::unique_ptr<IRunLock> NewRunLock(std::chrono::milliseconds wait) {
  return std::make_unique<Win32RunLock>(wait);
}

}  // namespace win32

IRunLock& IRunLock::Native() {
  static Win32RunLock instance(kRunTurnWait);
  return instance;
}

}  // namespace platform
