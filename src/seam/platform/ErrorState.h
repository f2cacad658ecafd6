// The error state that the system keeps beside its calls: the calling thread's last error code,
// which every failing service sets, and the process's error mode.
#pragma once

#include <cstdint>

namespace platform {

// SetErrorMode: the system shows no critical-error message box.
inline constexpr uint32_t SEM_FAILCRITICALERRORS_MODE = 1;

class IErrorState {
 public:
  virtual ~IErrorState() = default;

  // SetErrorMode: sets the process's error mode and answers the previous one.
  virtual uint32_t SetErrorMode(uint32_t mode) = 0;
  // GetLastError and SetLastError of the calling thread.
  virtual uint32_t LastError() = 0;
  virtual void SetLastError(uint32_t code) = 0;

  static IErrorState& Native();
};

}  // namespace platform
