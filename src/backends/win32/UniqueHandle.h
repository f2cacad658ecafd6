// Handles of the system closed once when their owner goes: a kernel object handle (a file, a
// process, a device) by CloseHandle, a running listing of FindFirstFileW by FindClose.
#pragma once

#include <windows.h>

#include <utility>

namespace platform::win32 {

template <class Closer>
class BasicUniqueHandle {
 public:
  BasicUniqueHandle() = default;
  // Takes INVALID_HANDLE_VALUE and null alike as no handle, whichever the opening call returns.
  explicit BasicUniqueHandle(HANDLE handle)
      : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~BasicUniqueHandle() { Reset(); }
  BasicUniqueHandle(BasicUniqueHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)) {}
  BasicUniqueHandle& operator=(BasicUniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  BasicUniqueHandle(const BasicUniqueHandle&) = delete;
  BasicUniqueHandle& operator=(const BasicUniqueHandle&) = delete;

  HANDLE Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void Reset() {
    if (handle_ != nullptr) Closer()(std::exchange(handle_, nullptr));
  }

 private:
  HANDLE handle_ = nullptr;
};

struct CloseKernelHandle {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};

struct CloseFindHandle {
  void operator()(HANDLE handle) const { FindClose(handle); }
};

using UniqueHandle = BasicUniqueHandle<CloseKernelHandle>;
using UniqueFindHandle = BasicUniqueHandle<CloseFindHandle>;

}  // namespace platform::win32
