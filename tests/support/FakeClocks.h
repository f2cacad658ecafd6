// The clocks for unit tests: a performance counter, tick count and thread id of the test's
// choosing, and a wait that does not sleep but is logged.
//
//   FakeClocks clocks;
//   clocks.performanceCounter.reset();  // a system without one
//   platform::ScopedService<platform::IClocks> use(clocks);
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Clocks.h"

class FakeClocks final : public platform::IClocks {
 public:
  // The performance counter (none when empty), the tick count and the thread id.
  std::optional<int64_t> performanceCounter = 0x1234'5678;
  uint32_t tickCount = 1000;
  uint32_t threadId = 42;
  // Every wait, in order.
  std::vector<uint32_t> sleeps;

  void Sleep(uint32_t milliseconds) override { sleeps.push_back(milliseconds); }
  bool PerformanceCounter(int64_t& count) override {
    if (!performanceCounter) return false;
    count = *performanceCounter;
    return true;
  }
  uint32_t TickCount() override { return tickCount; }
  uint32_t CurrentThreadId() override { return threadId; }
};
