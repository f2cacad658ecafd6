// The clocks as Wine keeps them, on the system's monotonic clock, and the kernel's thread id.
#include <chrono>
#include <thread>

#include "platform/Clocks.h"
#include "unixio/SystemCalls.h"

namespace platform {
namespace {

class PosixClocks final : public IClocks {
 public:
  void Sleep(uint32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  bool PerformanceCounter(int64_t& count) override {
    // In units of 100 ns, as Wine counts.
    count = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count() /
            100;
    return true;
  }
  uint32_t TickCount() override {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  uint32_t CurrentThreadId() override { return static_cast<uint32_t>(posix::Sys().gettid()); }
};

}  // namespace

IClocks& IClocks::Native() {
  static IClocks& instance = *new PosixClocks;
  return instance;
}

}  // namespace platform
