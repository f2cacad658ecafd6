// The turn between runs on Windows, through the real named mutex: a second holder waits until the
// first gives the turn back, and a holder that ends without giving it back leaves it to the next.
// Threads stand in for the runs' processes, as the mutex is owned by a thread; the end-to-end test
// of concurrent runs has two processes meet.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/RunLock.h"

namespace {

using namespace std::chrono_literals;

platform::IRunLock& Lock() {
  return platform::IRunLock::Native();
}

TEST(RunLockWin32, ASecondHolderWaitsUntilTheFirstGivesTheTurnBack) {
  ASSERT_TRUE(Lock().Acquire());
  std::atomic<bool> second{false};
  std::thread other([&] {
    const bool got = Lock().Acquire();
    second = got;
    if (got) Lock().Release();
  });
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(second) << "the second holder did not wait";
  Lock().Release();
  other.join();
  EXPECT_TRUE(second);
}

TEST(RunLockWin32, AHolderThatEndsWithoutGivingTheTurnBackLeavesItToTheNext) {
  std::thread ended([] { ASSERT_TRUE(Lock().Acquire()); });
  ended.join();
  std::atomic<bool> got{false};
  std::thread next([&] {
    got = Lock().Acquire();
    if (got) Lock().Release();
  });
  // A turn still held would keep the next waiting for good; a bounded wait tells it apart.
  for (int waited = 0; waited < 100 && !got; ++waited) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(got) << "the turn of an ended holder was not taken over";
  if (!got) {
    next.detach();
  } else {
    next.join();
  }
}

}  // namespace
