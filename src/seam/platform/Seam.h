// The platform seam: one small interface per operating-system service, and a process-wide
// accessor that hands out the active implementation of each.
//
// A service interface S declares `static S& Native();`, defined once in win32/ and once in
// posix/. `Get<S>()` answers the implementation installed by a ScopedService, else the native
// one. Tests install fakes with ScopedService for their scope; front ends install the services
// only they can provide (message boxes) the same way.
#pragma once

#include <utility>

namespace platform {

template <class Service>
class ActiveService {
 public:
  static inline Service* instance = nullptr;
};

template <class Service>
Service& Get() {
  Service* active = ActiveService<Service>::instance;
  return active ? *active : Service::Native();
}

// Installs an implementation for the guard's lifetime and restores the previous one after.
template <class Service>
class ScopedService {
 public:
  explicit ScopedService(Service& replacement) : previous_(ActiveService<Service>::instance) {
    ActiveService<Service>::instance = &replacement;
  }
  ~ScopedService() { ActiveService<Service>::instance = previous_; }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  Service* previous_;
};

// A handle that a service gave out, given back once through that same service (Release, such as
// CloseKey or Free) when its owner goes. Move-only; a default-made owner holds nothing.
template <class Service, class Handle, void (Service::*Release)(Handle)>
class UniqueServiceHandle {
 public:
  UniqueServiceHandle() = default;
  UniqueServiceHandle(Service& service, Handle handle) : service_(&service), handle_(handle) {}
  ~UniqueServiceHandle() { Reset(); }
  UniqueServiceHandle(UniqueServiceHandle&& other) noexcept
      : service_(other.service_), handle_(std::exchange(other.handle_, Handle{})) {}
  UniqueServiceHandle& operator=(UniqueServiceHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      service_ = other.service_;
      handle_ = std::exchange(other.handle_, Handle{});
    }
    return *this;
  }
  UniqueServiceHandle(const UniqueServiceHandle&) = delete;
  UniqueServiceHandle& operator=(const UniqueServiceHandle&) = delete;

  Handle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != Handle{}; }
  void Reset() {
    if (handle_ != Handle{}) (service_->*Release)(std::exchange(handle_, Handle{}));
  }

 protected:
  Service* Owner() const { return service_; }

 private:
  Service* service_ = nullptr;
  Handle handle_{};
};

}  // namespace platform
