// The calling thread's last error code, as GetLastError and SetLastError keep it: one per thread,
// shared by every service of this backend that reports through it.
#pragma once

#include <cstdint>

namespace platform::posix {

inline uint32_t& ThreadLastError() {
  thread_local uint32_t code = 0;
  return code;
}

// A service call that fails with `code` as the thread's last error: false.
inline bool FailWith(uint32_t code) {
  ThreadLastError() = code;
  return false;
}

}  // namespace platform::posix
