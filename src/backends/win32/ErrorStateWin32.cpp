// The thread's last error and the process's error mode through the Windows API.
#include <windows.h>

#include "platform/ErrorState.h"

namespace platform {
namespace {

class Win32ErrorState final : public IErrorState {
 public:
  uint32_t SetErrorMode(uint32_t mode) override { return ::SetErrorMode(mode); }
  uint32_t LastError() override { return GetLastError(); }
  void SetLastError(uint32_t code) override { ::SetLastError(code); }
};

}  // namespace

IErrorState& IErrorState::Native() {
  static Win32ErrorState instance;
  return instance;
}

}  // namespace platform
