// The turn between runs on Windows, through the real named mutex: a second holder waits until the
// first gives the turn back, and a holder that ends without giving it back leaves it to the next.
// Threads stand in for the runs' processes, as the mutex is owned by a thread; the end-to-end test
// of concurrent runs has two processes meet.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <windows.h>

#include "platform/RunLock.h"
#include "platform/win32/Win32TestSupport.h"
#include "win32/RunLockWin32.h"

namespace {

using namespace std::chrono_literals;

platform::IRunLock& Lock() {
  return platform::IRunLock::Native();
}

TEST(RunLockWin32, ASecondHolderWaitsUntilTheFirstGivesTheTurnBack) {
  ASSERT_EQ(Lock().Acquire(), platform::TRunTurn::Held);
  std::atomic<bool> second{false};
  std::thread other([&] {
    const bool got = Lock().Acquire() == platform::TRunTurn::Held;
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
  std::thread ended([] { ASSERT_EQ(Lock().Acquire(), platform::TRunTurn::Held); });
  ended.join();
  std::atomic<bool> got{false};
  std::thread next([&] {
    got = Lock().Acquire() == platform::TRunTurn::Held;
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

// A holder that keeps the turn past the wait leaves the waiter with Busy, once the wait is over and
// not long after; the waiter's windows went on answering meanwhile.
TEST(RunLockWin32, AWaitThatOutlastsItsBoundIsBusyAndTheWindowsAnswerMeanwhile) {
  std::atomic<bool> holding{false}, letGo{false};
  std::thread holder([&] {
    ASSERT_EQ(Lock().Acquire(), platform::TRunTurn::Held);
    holding = true;
    while (!letGo) std::this_thread::sleep_for(10ms);
    Lock().Release();
  });
  while (!holding) std::this_thread::sleep_for(10ms);

  // A window of this thread with a message waiting for it.
  const win32test::AnsweringWindow window;
  ASSERT_TRUE(window.Valid());
  ASSERT_TRUE(window.Post());

  const auto lock = platform::win32::NewRunLock(300ms);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(lock->Acquire(), platform::TRunTurn::Busy);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 250ms);
  EXPECT_LT(waited, 10s);
  EXPECT_EQ(window.Answered(), 1) << "the window's message waited with the run";

  // Once the holder lets go, the same wait gets the turn.
  letGo = true;
  holder.join();
  EXPECT_EQ(lock->Acquire(), platform::TRunTurn::Held);
  lock->Release();
}

}  // namespace
