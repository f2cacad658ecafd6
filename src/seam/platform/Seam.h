// The platform seam: one small interface per operating-system service, and a process-wide
// accessor that hands out the active implementation of each.
//
// A service interface S declares `static S& Native();`, defined once in win32/ and once in
// posix/. `Get<S>()` answers the implementation installed by a ScopedService, else the native
// one. Tests install fakes with ScopedService for their scope; front ends install the services
// only they can provide (message boxes) the same way.
#pragma once

namespace platform {

template <class Service>
struct ActiveService {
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

}  // namespace platform
