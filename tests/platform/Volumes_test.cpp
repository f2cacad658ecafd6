// The file entries, the folder listing and its owner, the error mode and last error, and the
// clocks of the backend of this build, in a fresh current folder named by relative paths, which
// both builds resolve the same way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clocks.h"
#include "platform/ErrorState.h"
#include "platform/FileEntries.h"
#include "platform/FolderListing.h"
#include "support/UnixRootDrive.h"

namespace {

namespace fs = std::filesystem;
using platform::FindHandle;
using platform::TFindEntry;
using platform::UniqueFind;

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

  platform::IFileEntries& entries = platform::IFileEntries::Native();
  platform::IFolderListing& listing = platform::IFolderListing::Native();
  platform::IErrorState& errors = platform::IErrorState::Native();
  platform::IClocks& clocks = platform::IClocks::Native();

 private:
  testsupport::UnixRootDrive drives_;
  fs::path saved_;
  fs::path folder_;
};

TEST_F(VolumesTest, ANewFileIsCreatedOnceAndNeverOpenedAgain) {
  EXPECT_TRUE(entries.CreateNewFile(u"probe.tmp"));
  EXPECT_TRUE(fs::is_regular_file("probe.tmp"));
  std::ofstream("probe.tmp") << "kept";
  EXPECT_FALSE(entries.CreateNewFile(u"probe.tmp"));
  EXPECT_EQ(errors.LastError(), 80u);  // ERROR_FILE_EXISTS
  EXPECT_EQ(fs::file_size("probe.tmp"), 4u) << "an existing file is not truncated";
  EXPECT_TRUE(entries.EraseFile(u"probe.tmp"));
  EXPECT_FALSE(entries.EraseFile(u"probe.tmp"));
  EXPECT_EQ(errors.LastError(), 2u);
  EXPECT_FALSE(entries.CreateNewFile(u"missing\\probe.tmp"));
  EXPECT_EQ(errors.LastError(), 3u);
}

TEST_F(VolumesTest, FoldersAreCreatedAndRemoved) {
  EXPECT_TRUE(entries.MakeDirectory(u"Probe"));
  EXPECT_TRUE(fs::is_directory("Probe"));
  EXPECT_FALSE(entries.MakeDirectory(u"Probe"));
  EXPECT_EQ(errors.LastError(), 183u);  // ERROR_ALREADY_EXISTS
  EXPECT_TRUE(entries.EraseDirectory(u"Probe"));
  EXPECT_FALSE(entries.EraseDirectory(u"Probe"));
  EXPECT_EQ(errors.LastError(), 2u);
  EXPECT_FALSE(entries.MakeDirectory(u"missing\\Probe"));
  EXPECT_EQ(errors.LastError(), 3u);
}

TEST_F(VolumesTest, AListingNamesEveryEntryWithItsKind) {
  TFindEntry entry;
  const UniqueFind find(listing, u"*.*", entry);
  ASSERT_TRUE(find);
  std::vector<std::pair<String, bool>> listed;
  do {
    listed.emplace_back(entry.Name,
                        (entry.Attributes & platform::FILE_ATTRIBUTE_DIRECTORY_BIT) != 0);
  } while (find.Next(entry));
  EXPECT_THAT(listed, testing::IsSupersetOf({std::pair<String, bool>(u"a.txt", false),
                                             std::pair<String, bool>(u"Sub", true)}));
  for (const auto& [name, directory] : listed) {
    if (name == u"." || name == u"..") {
      EXPECT_TRUE(directory);
    }
  }
}

TEST_F(VolumesTest, AListingWithoutMatchesDoesNotStart) {
  TFindEntry entry;
  const UniqueFind none(listing, u"*.none", entry);
  EXPECT_FALSE(none);
  EXPECT_EQ(errors.LastError(), 2u);
  EXPECT_FALSE(none.Next(entry)) << "an owner that holds nothing lists nothing";
  const UniqueFind missing(listing, u"missing\\*.*", entry);
  EXPECT_FALSE(missing);
  EXPECT_EQ(errors.LastError(), 3u);
}

// The backend's listing, counting how often each listing is closed.
class CountedListing final : public platform::IFolderListing {
 public:
  explicit CountedListing(platform::IFolderListing& native) : native_(native) {}
  FindHandle FindFirst(StringView pattern, TFindEntry& entry) override {
    return native_.FindFirst(pattern, entry);
  }
  bool FindNext(FindHandle find, TFindEntry& entry) override {
    return native_.FindNext(find, entry);
  }
  void FindClose(FindHandle find) override {
    ++closes[find];
    native_.FindClose(find);
  }

  std::map<FindHandle, int> closes;

 private:
  platform::IFolderListing& native_;
};

// An owner handed on goes on listing where the last one stopped, and only the last owner closes
// the listing, once.
TEST_F(VolumesTest, AListingIsClosedOnceByItsLastOwner) {
  CountedListing counted(listing);
  TFindEntry entry;
  FindHandle started = 0;
  {
    UniqueFind first(counted, u"*.*", entry);
    ASSERT_TRUE(first);
    started = first.Get();
    const String firstName = entry.Name;
    UniqueFind second(std::move(first));
    EXPECT_FALSE(first.Next(entry)) << "the first owner holds nothing now";
    ASSERT_TRUE(second.Next(entry));
    EXPECT_NE(entry.Name, firstName) << "the listing goes on";
    UniqueFind third;
    third = std::move(second);
    EXPECT_EQ(third.Get(), started);
    EXPECT_TRUE(counted.closes.empty());
  }
  EXPECT_EQ(counted.closes, (std::map<FindHandle, int>{{started, 1}}));

  // A handle may come again once its listing is closed: a fresh count for the next one.
  CountedListing countedAgain(listing);
  UniqueFind reset(countedAgain, u"*.*", entry);
  ASSERT_TRUE(reset);
  const FindHandle again = reset.Get();
  reset.Reset();
  EXPECT_FALSE(reset);
  EXPECT_EQ(countedAgain.closes, (std::map<FindHandle, int>{{again, 1}}));
}

// Each switch answers the mode the one before it set: a backend that answered a fixed mode, or
// its argument, would fail.
TEST_F(VolumesTest, TheErrorModeIsSwitchedAndRestored) {
  const uint32_t previous = errors.SetErrorMode(platform::SEM_FAILCRITICALERRORS_MODE);
  EXPECT_EQ(errors.SetErrorMode(0), platform::SEM_FAILCRITICALERRORS_MODE);
  EXPECT_EQ(errors.SetErrorMode(platform::SEM_FAILCRITICALERRORS_MODE), 0u);
  EXPECT_EQ(errors.SetErrorMode(previous), platform::SEM_FAILCRITICALERRORS_MODE);
}

TEST_F(VolumesTest, TheLastErrorBelongsToTheThread) {
  // The two threads set their codes in turn and read them back with no system call between
  // (joining a thread may change the code on Windows).
  std::atomic<int> step{0};
  uint32_t other = 0;
  std::thread worker([&] {
    errors.SetLastError(99);
    step = 1;
    while (step != 2) {
    }
    other = errors.LastError();
  });
  while (step != 1) {
  }
  errors.SetLastError(1234);
  step = 2;
  const uint32_t mine = errors.LastError();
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
  ASSERT_TRUE(clocks.PerformanceCounter(next));
  for (int i = 0; i < 16; ++i) {
    first = next;
    ASSERT_TRUE(clocks.PerformanceCounter(next));
    EXPECT_GE(next, first);
    shortest = std::min(shortest, next - first);
  }
  const uint32_t ticks = clocks.TickCount();
  clocks.Sleep(100);
  ASSERT_TRUE(clocks.PerformanceCounter(afterPause));
  const uint32_t ticksAfter = clocks.TickCount();
  EXPECT_GT(afterPause - next, 20 * std::max<int64_t>(shortest, 1));
  // The tick count's steps may be as coarse as 16 ms; a busy machine may pause longer.
  EXPECT_GE(ticksAfter - ticks, 80u);
  EXPECT_LT(ticksAfter - ticks, 60'000u);

  uint32_t otherThread = 0;
  std::thread([&] { otherThread = clocks.CurrentThreadId(); }).join();
  EXPECT_NE(clocks.CurrentThreadId(), 0u);
  EXPECT_NE(otherThread, 0u);
  EXPECT_NE(otherThread, clocks.CurrentThreadId());
}

}  // namespace
