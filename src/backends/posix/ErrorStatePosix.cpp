// The thread's last error, kept for every service of this backend (posix/LastError.h), and the
// process's error mode, kept and answered back: nothing of this backend shows an error box.
#include <atomic>

#include "platform/ErrorState.h"
#include "posix/LastError.h"

namespace platform {
namespace {

class PosixErrorState final : public IErrorState {
 public:
  uint32_t SetErrorMode(uint32_t mode) override { return errorMode_.exchange(mode); }
  uint32_t LastError() override { return posix::ThreadLastError(); }
  void SetLastError(uint32_t code) override { posix::ThreadLastError() = code; }

 private:
  std::atomic<uint32_t> errorMode_{0};
};

}  // namespace

IErrorState& IErrorState::Native() {
  static IErrorState& instance = *new PosixErrorState;
  return instance;
}

}  // namespace platform
