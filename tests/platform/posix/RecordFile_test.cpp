// The Linux build's log on file systems that fail what a local disk allows: each record whole at
// the file's end, whatever the calls on the way answer, and an error where the record could not
// be kept.
#include "platform/RecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "unixio/SystemCalls.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::ScopedSystemCall;
using platform::posix::SystemCalls;
using Faults = std::vector<std::shared_ptr<void>>;

// The first `times` calls fail with `error`; the others go through.
template <auto Entry>
std::shared_ptr<void> FailsFirst(int error, int times = 1) {
  auto left = std::make_shared<int>(times);
  return std::make_shared<ScopedSystemCall<Entry>>([=](const auto& real, auto... args) {
    if (*left > 0) {
      --*left;
      errno = error;
      return static_cast<decltype(real(args...))>(-1);
    }
    return real(args...);
  });
}

class RecordFileTest : public testing::Test {
 protected:
  platform::TOpenedRecordFile Open() const {
    return platform::OpenRecordFile(Utf8ToString(log_.string()));
  }

  testsupport::TempDir dir_{"dr4record"};
  const fs::path log_ = dir_.Path() / "dr4.log";
};

TEST_F(RecordFileTest, EachRecordLandsWholeAtTheEndWhateverTheCallsAnswer) {
  const struct {
    const char* name;
    std::function<Faults()> faults;
    int error;  // what Append answers
    bool kept;  // whether the record is in the file after
  } cases[] = {
      // The FUSE SMB client answers a file opened for appending with EIO, and every call after
      // for seconds.
      {"opening for appending fails",
       [] {
         return Faults{std::make_shared<ScopedSystemCall<&SystemCalls::open>>(
             [](const auto& real, const char* path, int flags, mode_t mode) {
               if ((flags & O_APPEND) != 0) {
                 errno = EIO;
                 return -1;
               }
               return real(path, flags, mode);
             })};
       },
       0, true},
      {"no locks on the file system",
       [] { return Faults{FailsFirst<&SystemCalls::fcntlLock>(ENOLCK, 100)}; }, 0, true},
      {"interrupted calls",
       [] {
         return Faults{FailsFirst<&SystemCalls::fcntlLock>(EINTR),
                       FailsFirst<&SystemCalls::pwrite>(EINTR),
                       FailsFirst<&SystemCalls::fsync>(EINTR)};
       },
       0, true},
      {"short writes",
       [] {
         return Faults{std::make_shared<ScopedSystemCall<&SystemCalls::pwrite>>(
             [](const auto& real, int fd, const void* data, size_t size, off_t at) {
               return real(fd, data, size > 1 ? size / 2 : size, at);
             })};
       },
       0, true},
      {"a file that cannot be synced",
       [] { return Faults{FailsFirst<&SystemCalls::fsync>(EINVAL)}; }, 0, true},
      {"a full disk", [] { return Faults{FailsFirst<&SystemCalls::pwrite>(ENOSPC)}; }, ENOSPC,
       false},
      {"data the disk did not keep", [] { return Faults{FailsFirst<&SystemCalls::fsync>(EIO)}; },
       EIO, true},
      {"a lock the server refuses", [] { return Faults{FailsFirst<&SystemCalls::fcntlLock>(EIO)}; },
       EIO, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = "an earlier run's record\n";
    testsupport::WriteFile(log_, before);
    const Faults faults = c.faults();
    platform::TOpenedRecordFile opened = Open();
    ASSERT_NE(opened.File, nullptr) << opened.Error;
    EXPECT_EQ(opened.File->Append("this run's record\n"), c.error);
    EXPECT_EQ(testsupport::ReadFile(log_), c.kept ? before + "this run's record\n" : before);
  }
}

// Two runs that opened the log before either wrote: each record goes where the file ends then,
// never over the other's.
TEST_F(RecordFileTest, RunsThatOpenedTheLogTogetherEachAddTheirRecord) {
  platform::TOpenedRecordFile first = Open(), second = Open();
  ASSERT_NE(first.File, nullptr);
  ASSERT_NE(second.File, nullptr);
  EXPECT_EQ(first.File->Append("first\n"), 0);
  EXPECT_EQ(second.File->Append("second\n"), 0);
  EXPECT_EQ(first.File->Append("first again\n"), 0);
  EXPECT_EQ(testsupport::ReadFile(log_), "first\nsecond\nfirst again\n");
}

TEST_F(RecordFileTest, WhatIsNoFileIsNotOpened) {
  ASSERT_EQ(::mkfifo((dir_.Path() / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir_.Path() / "read fifo").c_str(), 0600), 0);
  const int reader = ::open((dir_.Path() / "read fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  fs::create_directory(dir_.Path() / "folder");
  fs::create_symlink("elsewhere.log", dir_.Path() / "link");
  const struct {
    const char* name;
    bool notAFile;
    int error;
  } cases[] = {
      {"fifo", false, ENXIO},  // nobody reads it: not waited for
      {"read fifo", true, 0}, {"folder", false, EISDIR},
      {"link", false, ELOOP}, {"missing/dr4.log", false, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::TOpenedRecordFile opened =
        platform::OpenRecordFile(Utf8ToString((dir_.Path() / c.name).string()));
    EXPECT_EQ(opened.File, nullptr);
    EXPECT_EQ(opened.NotAFile, c.notAFile);
    EXPECT_EQ(opened.Error, c.error);
  }
  EXPECT_FALSE(fs::exists(dir_.Path() / "elsewhere.log"));
  ::close(reader);
}

}  // namespace
