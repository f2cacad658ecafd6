// The repair run's turn among the runs of one machine: taken before the first database settings
// file is read and given back once the last write is durable, before any box is shown; given
// back on an error before the error box; not taken when the product is not installed; and a run
// that can have no turn repairs as it did before runs took turns.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Unit1.h"
#include "app/InstalledProduct.h"
#include "platform/RunLock.h"
#include "support/FakeFrontEnd.h"

namespace {

using testing::ElementsAre;
using Event = FakeFrontEnd::Event;
using Kind = FakeFrontEnd::Kind;

const Event kStart{Kind::Message, Unit1::StartMessage};
const Event kDone{Kind::Message, Unit1::DoneMessage};

// A lock that notes, at each acquire and release, how far the run had come: the profile calls
// it had made, the files it had read and the boxes it had shown.
class RecordingRunLock final : public platform::IRunLock {
 public:
  struct Moment {
    bool acquired;
    std::vector<FakeProfile::Call> calls;
    std::vector<String> reads;
    std::vector<Event> boxes;
  };

  RecordingRunLock(const FakeProfile& profiles, const FakeFrontEnd& ui)
      : profiles_(profiles), ui_(ui) {}

  platform::TRunTurn Acquire() override {
    Note(true);
    if (whileWaiting) whileWaiting();
    return answer;
  }
  void Release() override { Note(false); }

  platform::TRunTurn answer = platform::TRunTurn::Held;
  std::function<void()> whileWaiting;  // what happens while the run waits for the turn
  std::vector<Moment> moments;

 private:
  void Note(bool acquired) {
    moments.push_back({acquired, profiles_.Calls(), profiles_.Reads(), ui_.Events()});
  }

  const FakeProfile& profiles_;
  const FakeFrontEnd& ui_;
  platform::ScopedService<platform::IRunLock> installed_{*this};
};

class RunTurns : public testing::Test, protected InstalledProduct {
 protected:
  void Press() {
    Application::HandleEvent([this] { form.btnExecClick(nullptr); });
  }

  FakeFrontEnd ui;
  RecordingRunLock lock{profiles, ui};
  TForm1 form{nullptr};
};

TEST_F(RunTurns, HeldFromTheFirstDatabaseFileToTheDurableLastWriteAndNotDuringABox) {
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\A")
      .SetString(kSetupIni, u"B", u"DbFolder", u"C:\\B");
  // The check that a folder is repaired already reads its file: within the turn too.
  for (const TRunMode mode : {TRunMode::Window, TRunMode::Quiet, TRunMode::Check}) {
    lock.moments.clear();
    form.RunMode = mode;
    const size_t callsBefore = profiles.Calls().size();
    const auto readsBefore = static_cast<std::ptrdiff_t>(profiles.Reads().size());
    const size_t boxesBefore = ui.Events().size();
    Press();
    ASSERT_EQ(lock.moments.size(), 2u);
    const auto& [acquired, callsThen, readsThen, boxesThen] = lock.moments[0];
    EXPECT_TRUE(acquired);
    EXPECT_EQ(callsThen.size(), callsBefore);
    // No database settings file was read before the turn; the run reads them after it.
    const auto databaseFile = testing::Truly(
        [](const String& file) { return file.find(u"DRKANYO.INI") != String::npos; });
    EXPECT_THAT(std::vector<String>(readsThen.begin() + readsBefore, readsThen.end()),
                testing::Each(testing::Not(databaseFile)));
    if (mode != TRunMode::Window) {
      EXPECT_THAT(profiles.Reads(), testing::Contains(databaseFile));
    }
    EXPECT_EQ(boxesThen.size(), boxesBefore + 1);
    EXPECT_EQ(boxesThen.back(), kStart);

    const auto& [acquiredLater, callsAtRelease, readsAtRelease, boxesAtRelease] = lock.moments[1];
    EXPECT_FALSE(acquiredLater);
    EXPECT_EQ(callsAtRelease.back(), FakeProfile::CommitCall());
    EXPECT_EQ(boxesAtRelease.size(), boxesBefore + 1);
    EXPECT_EQ(ui.Events().back(), kDone);
  }
}

TEST_F(RunTurns, AnErrorGivesTheTurnBackBeforeTheErrorBox) {
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\A")
      .SetString(kSetupIni, u"B", u"DbFolder", u"C:\\Missing")
      .FailWritesTo(u"C:\\Missing\\DRKANYO.INI");
  Press();
  ASSERT_EQ(lock.moments.size(), 2u);
  EXPECT_TRUE(lock.moments[0].acquired);
  EXPECT_FALSE(lock.moments[1].acquired);
  EXPECT_THAT(lock.moments[1].boxes, ElementsAre(kStart));
  EXPECT_EQ(lock.moments[1].calls.back(), FakeProfile::CommitCall());
  EXPECT_EQ(ui.Events().back().kind, Kind::Error);
}

TEST_F(RunTurns, NoTurnIsTakenWhenTheProductIsNotInstalled) {
  FakeFileSystem no_marker;
  platform::ScopedService<platform::IFileSystem> use(no_marker);
  Press();
  EXPECT_TRUE(lock.moments.empty());
}

TEST_F(RunTurns, ARunThatCanHaveNoTurnRepairsAsBefore) {
  lock.answer = platform::TRunTurn::None;
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\A");
  Press();
  ASSERT_EQ(lock.moments.size(), 1u);
  EXPECT_TRUE(lock.moments[0].acquired);
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, kDone));
  EXPECT_THAT(Writes(), ElementsAre(Repair(u"C:\\A\\DRKANYO.INI")));
}

// A turn another holder keeps past the wait stops the run with a message that says so, before
// any database settings file is read or written, in the window and in a quiet run alike.
TEST_F(RunTurns, ATurnHeldPastTheWaitStopsTheRunBeforeAnyDatabaseFileIsRead) {
  lock.answer = platform::TRunTurn::Busy;
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\A");
  for (const TRunMode mode : {TRunMode::Window, TRunMode::Quiet}) {
    form.RunMode = mode;
    const size_t readsBefore = profiles.Reads().size();
    Press();
    EXPECT_EQ(ui.Events().back(), (Event{Kind::Error, String(Unit1::TurnBusyMessage) + u"."}));
    EXPECT_EQ(profiles.Reads().size(), readsBefore + 1) << "only the setup file's sections";
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(form.LastRun.Result(), TRunResult::Stopped);
    EXPECT_EQ(form.LastRun.Error(), Unit1::TurnBusyMessage);
    EXPECT_TRUE(form.LastRun.Folders().empty());
    EXPECT_EQ(ExitCodeOf(form.LastRun), ExitStopped);
  }
}

// The window answers while the run waits for its turn; a click on 実行 meanwhile starts nothing.
TEST_F(RunTurns, AClickWhileTheRunWaitsForItsTurnStartsNothing) {
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\A");
  lock.whileWaiting = [this] { form.btnExecClick(nullptr); };
  Press();
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, kDone));
  ASSERT_EQ(lock.moments.size(), 2u);
  EXPECT_THAT(Writes(), ElementsAre(Repair(u"C:\\A\\DRKANYO.INI")));
}

}  // namespace
