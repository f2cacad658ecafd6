// Runs on one machine and on many, Linux and Windows builds alike, take turns at each settings
// file: a lock of the turn's bytes on the file itself. Here the other run is a descriptor of this
// process (open-file-description locks of two descriptors exclude each other as two processes'
// locks do), holding the turn as another machine's run would: while it rewrites the file in
// place, truncating it first, as the Windows profile functions write.
#include "unixio/SettingsTurn.h"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "unixio/ProfileFiles.h"
#include "unixio/SystemCalls.h"

namespace {

using testsupport::ReadFile;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::posix::ProfileFiles;
using platform::posix::SettingsTurn;
using platform::posix::WriteOutcome;
using platform::posix::WriteResult;
using testing::IsEmpty;
using Outcome = SettingsTurn::Outcome;

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
// Another run's turn at a file: its own descriptor, the turn's bytes locked on it.
class OtherRun {
 public:
  explicit OtherRun(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock turn {};
    turn.l_type = F_WRLCK;
    turn.l_whence = SEEK_SET;
    turn.l_start = static_cast<off_t>(platform::kSettingsTurnOffset);
    turn.l_len = static_cast<off_t>(platform::kSettingsTurnLength);
    held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &turn) == 0;
  }
  ~OtherRun() { Release(); }
  OtherRun(const OtherRun&) = delete;
  OtherRun& operator=(const OtherRun&) = delete;
  bool Held() const { return held_; }
  int Fd() const { return fd_; }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

class SettingsTurnTest : public testing::Test {
 protected:
  testsupport::TempDir temp_{"dr4-turn"};
  fs::path file_ = temp_.Path() / "DRKANYO.INI";
};

TEST_F(SettingsTurnTest, AFreeTurnIsHeldAndKeepsOthersOutUntilReleased) {
  WriteBytes(file_, "[Control]\r\n");
  SettingsTurn turn;
  ASSERT_EQ(turn.Take(file_, 0ms), Outcome::Held);
  EXPECT_FALSE(OtherRun(file_).Held());
  turn.Release();
  EXPECT_TRUE(OtherRun(file_).Held());
  // Reading and writing the text is never held up by a turn.
  OtherRun other(file_);
  EXPECT_EQ(::pwrite(other.Fd(), "x", 1, 0), 1);
}

TEST_F(SettingsTurnTest, ATurnHeldPastTheWaitTimesOutAfterTheBatchWasLetGo) {
  WriteBytes(file_, "[Control]\r\n");
  OtherRun other(file_);
  ASSERT_TRUE(other.Held());
  int told = 0;
  SettingsTurn turn;
  EXPECT_EQ(turn.Take(file_, 100ms, [&] { ++told; }), Outcome::TimedOut);
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(turn.Held());
}

TEST_F(SettingsTurnTest, ATurnLetGoWhileWaitingIsTaken) {
  WriteBytes(file_, "[Control]\r\n");
  OtherRun other(file_);
  std::thread release([&] {
    std::this_thread::sleep_for(200ms);
    other.Release();
  });
  SettingsTurn turn;
  EXPECT_EQ(turn.Take(file_, 5s), Outcome::Held);
  release.join();
}

// The Linux build puts a new file in the old one's place: a run that waited on the old file
// takes the turn of the one the name names now.
TEST_F(SettingsTurnTest, AFileReplacedWhileWaitingIsWaitedForAnew) {
  WriteBytes(file_, "[Control]\r\n");
  OtherRun other(file_);
  std::thread replace([&] {
    std::this_thread::sleep_for(200ms);
    WriteBytes(temp_.Path() / "new", "[Control]\r\nK=1\r\n");
    fs::rename(temp_.Path() / "new", file_);
  });
  SettingsTurn turn;
  EXPECT_EQ(turn.Take(file_, 5s), Outcome::Held);
  replace.join();
  // The turn is the new file's: another run cannot have it.
  EXPECT_FALSE(OtherRun(file_).Held());
}

TEST_F(SettingsTurnTest, WhereThereIsNoTurnToTakeNoneIsTakenAndNothingIsMade) {
  SettingsTurn missing;
  EXPECT_EQ(missing.Take(file_, 0ms), Outcome::Untaken);
  EXPECT_FALSE(fs::exists(file_));

  fs::create_directory(file_);
  SettingsTurn folder;
  EXPECT_EQ(folder.Take(file_, 0ms), Outcome::Untaken);
  fs::remove(file_);

  // A file system that keeps no locks.
  WriteBytes(file_, "[Control]\r\n");
  platform::posix::ScopedSystemCall<&platform::posix::SystemCalls::fcntlLock> noLocks(
      [](const auto&, int, int, struct flock*) {
        errno = ENOLCK;
        return -1;
      });
  SettingsTurn unlocked;
  EXPECT_EQ(unlocked.Take(file_, 0ms), Outcome::Untaken);
}

// ---- Writes take their turn -------------------------------------------------------------------

constexpr char kOriginal[] =
    "; DR4 database settings\r\n[System]\r\nServer=DBSV01\r\nPort=5432\r\nUser=dr4\r\n"
    "[Control]\r\nDataVersion=3\r\n";

// Another machine's run in the middle of its write when this run writes the same file: it
// truncated the file, wrote its first line and pauses (a slow share). This run waits for its turn
// and keeps every line; without the turn it reads the short file, puts the short file with the
// flag in place, and the other run's rest goes into the file it replaced.
TEST_F(SettingsTurnTest, AWriteWaitsForAnotherRunsRewriteAndKeepsEveryLine) {
  WriteBytes(file_, kOriginal);
  std::promise<void> truncated;
  std::thread other([&] {
    OtherRun run(file_);
    ASSERT_TRUE(run.Held());
    ASSERT_EQ(::ftruncate(run.Fd(), 0), 0);
    const std::string text = kOriginal;
    const size_t first = text.find('\n') + 1;
    ASSERT_EQ(::pwrite(run.Fd(), text.data(), first, 0), static_cast<ssize_t>(first));
    truncated.set_value();
    std::this_thread::sleep_for(300ms);
    const std::string rest = text.substr(first);
    ASSERT_EQ(::pwrite(run.Fd(), rest.data(), rest.size(), static_cast<off_t>(first)),
              static_cast<ssize_t>(rest.size()));
  });
  truncated.get_future().wait();
  {
    ProfileFiles files(platform::ICodePage::Native(), 10s);
    EXPECT_TRUE(files.Write(file_, u"Control", u"Update201610/CorporateNo", u"1"));
    EXPECT_THAT(files.Commit(), IsEmpty());
  }
  other.join();
  EXPECT_EQ(ReadFile(file_), std::string(kOriginal) + "Update201610/CorporateNo=1\r\n");
}

TEST_F(SettingsTurnTest, AWriteWhoseTurnNeverComesChangesNothing) {
  WriteBytes(file_, kOriginal);
  OtherRun other(file_);
  ASSERT_TRUE(other.Held());
  ProfileFiles files(platform::ICodePage::Native(), 100ms);
  const WriteResult written = files.Write(file_, u"Control", u"Update201610/CorporateNo", u"1");
  EXPECT_EQ(written.outcome, WriteOutcome::Failed);
  EXPECT_EQ(written.error, EBUSY);
  EXPECT_THAT(files.Commit(), IsEmpty());
  EXPECT_EQ(ReadFile(file_), kOriginal);
}

// This run holds the turn of a file whose new content waits in its batch when another run, which
// holds the next file's turn, wants that first file: the batch is put in place before this run
// waits, so neither waits for the other.
TEST_F(SettingsTurnTest, RunsWritingTheSameFilesInOtherOrdersDoNotWaitForEachOther) {
  const fs::path first = temp_.Path() / "A.INI";
  const fs::path second = temp_.Path() / "B.INI";
  WriteBytes(first, kOriginal);
  WriteBytes(second, kOriginal);
  ProfileFiles files(platform::ICodePage::Native(), 5s);
  ASSERT_TRUE(files.Write(first, u"Control", u"K", u"1"));
  std::atomic<bool> gotFirst = false;
  std::thread other([&] {
    OtherRun holdsSecond(second);
    ASSERT_TRUE(holdsSecond.Held());
    for (int i = 0; i < 500 && !gotFirst; ++i) {
      if (OtherRun(first).Held()) gotFirst = true;
      std::this_thread::sleep_for(10ms);
    }
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(files.Write(second, u"Control", u"K", u"1"));
  other.join();
  EXPECT_TRUE(gotFirst);
  EXPECT_THAT(files.Commit(), IsEmpty());
}

}  // namespace
