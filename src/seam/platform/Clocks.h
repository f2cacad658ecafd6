// The clocks and waits of the calling thread, and its id: what a unique name is seeded from and
// what paces the write check.
#pragma once

#include <cstdint>

namespace platform {

class IClocks {
 public:
  virtual ~IClocks() = default;

  // Sleep: the calling thread waits.
  virtual void Sleep(uint32_t milliseconds) = 0;
  // QueryPerformanceCounter; false where the system has none.
  virtual bool PerformanceCounter(int64_t& count) = 0;
  // GetTickCount and GetCurrentThreadId.
  virtual uint32_t TickCount() = 0;
  virtual uint32_t CurrentThreadId() = 0;

  static IClocks& Native();
};

}  // namespace platform
