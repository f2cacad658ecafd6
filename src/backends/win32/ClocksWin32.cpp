// The clocks, the wait and the thread id through the Windows API.
#include <windows.h>

#include "platform/Clocks.h"

namespace platform {
namespace {

class Win32Clocks final : public IClocks {
 public:
  void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }
  bool PerformanceCounter(int64_t& count) override {
    LARGE_INTEGER value;
    if (!QueryPerformanceCounter(&value)) return false;
    count = value.QuadPart;
    return true;
  }
  uint32_t TickCount() override { return GetTickCount(); }
  uint32_t CurrentThreadId() override { return GetCurrentThreadId(); }
};

}  // namespace

IClocks& IClocks::Native() {
  static Win32Clocks instance;
  return instance;
}

}  // namespace platform
