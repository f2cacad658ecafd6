// The error state for unit tests: one last-error code (the units run on the test's thread), which
// the other drive fakes set when they fail, and the error mode with a log of every mode set.
//
//   FakeErrorState errors;
//   platform::ScopedService<platform::IErrorState> use(errors);
//   ... EXPECT_THAT(errors.errorModes, ElementsAre(platform::SEM_FAILCRITICALERRORS_MODE, 0u));
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ErrorState.h"

class FakeErrorState final : public platform::IErrorState {
 public:
  uint32_t currentErrorMode = 0;
  std::vector<uint32_t> errorModes;  // every mode set, in order

  uint32_t SetErrorMode(uint32_t mode) override {
    errorModes.push_back(mode);
    const uint32_t previous = currentErrorMode;
    currentErrorMode = mode;
    return previous;
  }
  uint32_t LastError() override { return lastError_; }
  void SetLastError(uint32_t code) override { lastError_ = code; }

  // How a failing fake reports: the code set, false answered.
  bool Fail(uint32_t code) {
    lastError_ = code;
    return false;
  }

 private:
  uint32_t lastError_ = 0;
};
