// The file primitives, listing, error mode and last error of the volume backend of this build, in
// a fresh current folder named by relative paths, which both builds resolve the same way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Volumes.h"
#include "support/UnixRootDrive.h"

namespace {

namespace fs = std::filesystem;
using platform::IVolumes;

class VolumesTest : public testing::Test {
 protected:
  VolumesTest()
      : saved_(fs::current_path()),
        folder_(fs::temp_directory_path() / ("dr4vol-" + std::to_string(std::random_device()()))) {
    fs::create_directories(folder_ / "Sub");
    fs::current_path(folder_);
    std::ofstream(folder_ / "a.txt") << "a";
  }
  ~VolumesTest() override {
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  IVolumes& volumes = IVolumes::Native();

 private:
  testsupport::UnixRootDrive drives_;
  fs::path saved_;
  fs::path folder_;
};

TEST_F(VolumesTest, ANewFileIsCreatedOnceAndNeverOpenedAgain) {
  EXPECT_TRUE(volumes.CreateNewFile(u"probe.tmp"));
  EXPECT_TRUE(fs::is_regular_file("probe.tmp"));
  std::ofstream("probe.tmp") << "kept";
  EXPECT_FALSE(volumes.CreateNewFile(u"probe.tmp"));
  EXPECT_EQ(volumes.LastError(), 80u);  // ERROR_FILE_EXISTS
  EXPECT_EQ(fs::file_size("probe.tmp"), 4u) << "an existing file is not truncated";
  EXPECT_TRUE(volumes.EraseFile(u"probe.tmp"));
  EXPECT_FALSE(volumes.EraseFile(u"probe.tmp"));
  EXPECT_EQ(volumes.LastError(), 2u);
  EXPECT_FALSE(volumes.CreateNewFile(u"missing\\probe.tmp"));
  EXPECT_EQ(volumes.LastError(), 3u);
}

TEST_F(VolumesTest, FoldersAreCreatedAndRemoved) {
  EXPECT_TRUE(volumes.MakeDirectory(u"Probe"));
  EXPECT_TRUE(fs::is_directory("Probe"));
  EXPECT_FALSE(volumes.MakeDirectory(u"Probe"));
  EXPECT_EQ(volumes.LastError(), 183u);  // ERROR_ALREADY_EXISTS
  EXPECT_TRUE(volumes.EraseDirectory(u"Probe"));
  EXPECT_FALSE(volumes.EraseDirectory(u"Probe"));
  EXPECT_EQ(volumes.LastError(), 2u);
  EXPECT_FALSE(volumes.MakeDirectory(u"missing\\Probe"));
  EXPECT_EQ(volumes.LastError(), 3u);
}

TEST_F(VolumesTest, AListingNamesEveryEntryWithItsKind) {
  platform::TFindEntry entry;
  const platform::FindHandle find = volumes.FindFirst(u"*.*", entry);
  ASSERT_NE(find, 0u);
  std::vector<std::pair<String, bool>> entries;
  do {
    entries.emplace_back(entry.Name,
                         (entry.Attributes & platform::FILE_ATTRIBUTE_DIRECTORY_BIT) != 0);
  } while (volumes.FindNext(find, entry));
  volumes.FindClose(find);
  EXPECT_THAT(entries, testing::IsSupersetOf({std::pair<String, bool>(u"a.txt", false),
                                              std::pair<String, bool>(u"Sub", true)}));
  for (const auto& [name, directory] : entries) {
    if (name == u"." || name == u"..") {
      EXPECT_TRUE(directory);
    }
  }
}

TEST_F(VolumesTest, AListingWithoutMatchesDoesNotStart) {
  platform::TFindEntry entry;
  EXPECT_EQ(volumes.FindFirst(u"*.none", entry), 0u);
  EXPECT_EQ(volumes.LastError(), 2u);
  EXPECT_EQ(volumes.FindFirst(u"missing\\*.*", entry), 0u);
  EXPECT_EQ(volumes.LastError(), 3u);
}

// Each switch answers the mode the one before it set: a backend that answered a fixed mode, or
// its argument, would fail.
TEST_F(VolumesTest, TheErrorModeIsSwitchedAndRestored) {
  const uint32_t previous = volumes.SetErrorMode(platform::SEM_FAILCRITICALERRORS_MODE);
  EXPECT_EQ(volumes.SetErrorMode(0), platform::SEM_FAILCRITICALERRORS_MODE);
  EXPECT_EQ(volumes.SetErrorMode(platform::SEM_FAILCRITICALERRORS_MODE), 0u);
  EXPECT_EQ(volumes.SetErrorMode(previous), platform::SEM_FAILCRITICALERRORS_MODE);
}

TEST_F(VolumesTest, TheLastErrorBelongsToTheThread) {
  // The two threads set their codes in turn and read them back with no system call between
  // (joining a thread may change the code on Windows).
  std::atomic<int> step{0};
  uint32_t other = 0;
  std::thread worker([&] {
    volumes.SetLastError(99);
    step = 1;
    while (step != 2) {
    }
    other = volumes.LastError();
  });
  while (step != 1) {
  }
  volumes.SetLastError(1234);
  step = 2;
  const uint32_t mine = volumes.LastError();
  worker.join();
  EXPECT_EQ(other, 99u);
  EXPECT_EQ(mine, 1234u);
}

// The clocks measure time, not calls: over a pause the performance counter moves far more than
// between two calls in a row, and the tick count by about the pause; each thread has its own id.
TEST_F(VolumesTest, TheClocksMeasureTimeAndEachThreadHasItsOwnId) {
  // Two calls in a row, the shortest of several gaps: an emulated or busy machine may stall
  // between any two.
  int64_t first = 0, next = 0, afterPause = 0, shortest = INT64_MAX;
  ASSERT_TRUE(volumes.PerformanceCounter(next));
  for (int i = 0; i < 16; ++i) {
    first = next;
    ASSERT_TRUE(volumes.PerformanceCounter(next));
    EXPECT_GE(next, first);
    shortest = std::min(shortest, next - first);
  }
  const uint32_t ticks = volumes.TickCount();
  volumes.Sleep(100);
  ASSERT_TRUE(volumes.PerformanceCounter(afterPause));
  const uint32_t ticksAfter = volumes.TickCount();
  EXPECT_GT(afterPause - next, 20 * std::max<int64_t>(shortest, 1));
  // The tick count's steps may be as coarse as 16 ms; a busy machine may pause longer.
  EXPECT_GE(ticksAfter - ticks, 80u);
  EXPECT_LT(ticksAfter - ticks, 60'000u);

  uint32_t otherThread = 0;
  std::thread([&] { otherThread = volumes.CurrentThreadId(); }).join();
  EXPECT_NE(volumes.CurrentThreadId(), 0u);
  EXPECT_NE(otherThread, 0u);
  EXPECT_NE(otherThread, volumes.CurrentThreadId());
}

}  // namespace
