/*
 * Presses the form's button against fake services and checks the boxes shown, the exact sequence
 * of profile calls and the record left in `LastRun`. A run shows its start message, finds the
 * product, opens the setup file, then takes its sections in order, joining each folder with the
 * settings file's name and writing or checking the flag there. Writes are committed before the
 * completion message, so a failure at either stage ends in an error box instead. The run mode
 * decides whether a file is written, and a form can be pressed again for a fresh run.
 */
#include "Unit1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/InstalledProduct.h"
#include "platform/WinError.h"
#include "support/FakeFrontEnd.h"

namespace {

using testing::ElementsAre;
using Event = FakeFrontEnd::Event;
using Kind = FakeFrontEnd::Kind;

constexpr const char16_t* kEntry = kUninstallEntry;

const Event kStart{Kind::Message, Unit1::StartMessage};
const Event kDone{Kind::Message, Unit1::DoneMessage};
const Event kNotInstalled{Kind::Message, Unit1::NotInstalledMessage};
const Event kClosed{Kind::Close, u""};

// Takes the text exactly as the box shows it. Callers include the full stop that the box adds to a
// message, and leave it out where the message ends in a closing parenthesis.
Event ErrorBox(StringView text) {
  return {Kind::Error, String(text)};
}

// The product installed, and the run pressed as a front end presses it.
class RepairRun : public testing::Test, protected InstalledProduct {
 protected:
  // Goes through HandleEvent rather than calling the click directly, so an error in a run reaches
  // the tests as a box in `ui` and not as an exception out of Press.
  void Press() {
    Application::HandleEvent([this] { form.btnExecClick(nullptr); });
  }

  // Declared before the form, so the front end is built first and destroyed last.
  FakeFrontEnd ui;
  TForm1 form{nullptr};
};

TEST_F(RepairRun, WritesTheFlagIntoEveryDatabaseFolderInSectionOrder) {
  // DB2 is stored before DB1 on purpose: the writes must follow the order in the setup file, not
  // the alphabet.
  profiles.SetString(kSetupIni, u"DB2", u"DbFolder", u"D:\\DR4DATA")
      .SetString(kSetupIni, u"DB1", u"DbFolder", u"C:\\QOR\\DR4\\Data1")
      .SetString(u"D:\\DR4DATA\\DRKANYO.INI", u"Control", u"Other", u"keep")
      .SetString(u"D:\\DR4DATA\\DRKANYO.INI", u"Control", u"Update201610/CorporateNo", u"0");
  Press();

  EXPECT_THAT(ui.Events(), ElementsAre(kStart, kDone));
  // Each write is followed by a flush of the same file. One commit comes after the last folder,
  // and the setup file is flushed at the very end.
  EXPECT_THAT(profiles.Calls(),
              ElementsAre(Repair(u"D:\\DR4DATA\\DRKANYO.INI"),
                          FakeProfile::FlushCall(u"D:\\DR4DATA\\DRKANYO.INI"),
                          Repair(u"C:\\QOR\\DR4\\Data1\\DRKANYO.INI"),
                          FakeProfile::FlushCall(u"C:\\QOR\\DR4\\Data1\\DRKANYO.INI"),
                          FakeProfile::CommitCall(), FakeProfile::FlushCall(kSetupIni)));
  // The other key in the section survives, and the flag goes from "0" to "1". The second folder
  // had no settings file, so there the write creates it.
  EXPECT_EQ(profiles.Value(u"D:\\DR4DATA\\DRKANYO.INI", u"Control", u"Other"), u"keep");
  EXPECT_EQ(profiles.Value(u"D:\\DR4DATA\\DRKANYO.INI", u"Control", u"Update201610/CorporateNo"),
            u"1");
  EXPECT_EQ(
      profiles.Value(u"C:\\QOR\\DR4\\Data1\\DRKANYO.INI", u"Control", u"Update201610/CorporateNo"),
      u"1");
}

TEST_F(RepairRun, StartMessageComesBeforeTheProductIsLookedUp) {
  // Starts as true so that the test fails if the start message is never shown.
  bool looked_up_before_start = true;
  ui.OnShow = [&](const Event& shown) {
    // Runs while the box is being shown, so it sees the registry calls made up to that moment.
    if (shown == kStart) looked_up_before_start = !registry.OpenCalls().empty();
  };
  Press();
  EXPECT_FALSE(looked_up_before_start);
  // Shows that a lookup did follow; without it the check above would also pass for a run that
  // never looked.
  EXPECT_FALSE(registry.OpenCalls().empty());
}

TEST_F(RepairRun, NotInstalledProductEndsTheToolWithoutTouchingAnyFile) {
  // An empty file system takes the place of the fixture's, and with the marker gone the product
  // counts as not installed.
  FakeFileSystem no_marker;
  platform::ScopedService<platform::IFileSystem> use(no_marker);
  // A folder is configured so that the empty call list below means something: there was a file the
  // run could have touched.
  profiles.SetString(kSetupIni, u"DB1", u"DbFolder", u"C:\\Db1");
  Press();
  // The message is followed by a close of the window, which a run stopped by an error does not do.
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, kNotInstalled, kClosed));
  EXPECT_TRUE(profiles.Calls().empty());
  EXPECT_EQ(form.LastRun.Result(), TRunResult::NotInstalled);
  EXPECT_TRUE(form.LastRun.Folders().empty());
  // The run ends before the setup file's path is settled, so the record names none.
  EXPECT_TRUE(form.LastRun.SetupFile().empty());
}

TEST_F(RepairRun, DatabaseFoldersAreJoinedWithOneSeparator) {
  // A folder ending in a backslash gets no second one, and a plain folder gets one. A bare drive
  // such as "E:" gets none, so the result is "E:DRKANYO.INI", which Windows reads relative to the
  // current folder of that drive.
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\Db\\")
      .SetString(kSetupIni, u"B", u"DbFolder", u"E:")
      .SetString(kSetupIni, u"C", u"DbFolder", u"\\\\server\\share\\db");
  Press();
  EXPECT_THAT(Writes(), ElementsAre(Repair(u"C:\\Db\\DRKANYO.INI"), Repair(u"E:DRKANYO.INI"),
                                    Repair(u"\\\\server\\share\\db\\DRKANYO.INI")));
}

TEST_F(RepairRun, SectionsWithoutADatabaseFolderAreSkipped) {
  // The key may be absent or present with an empty value; both count as no folder, and the run
  // goes on to DB1.
  profiles.SetString(kSetupIni, u"NoFolder", u"Name", u"x")
      .SetString(kSetupIni, u"Empty", u"DbFolder", u"")
      .SetString(kSetupIni, u"DB1", u"DbFolder", u"C:\\Db1");
  Press();
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, kDone));
  EXPECT_THAT(Writes(), ElementsAre(Repair(u"C:\\Db1\\DRKANYO.INI")));
  // An empty folder joined with the file name would give the bare name, so this would catch a
  // write that landed there.
  EXPECT_FALSE(profiles.HasFile(u"DRKANYO.INI"));
}

TEST_F(RepairRun, AFolderNamedTwiceIsWrittenTwiceAndASecondRunChangesNothingMore) {
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\Db")
      .SetString(kSetupIni, u"B", u"DbFolder", u"C:\\Db");
  Press();
  // A copy, so the second run cannot change what it is compared with.
  const auto after_first = profiles.Sections(u"C:\\Db\\DRKANYO.INI");
  Press();
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, kDone, kStart, kDone));
  // Two sections in each of two runs make four writes: the window neither merges equal folders nor
  // skips a flag that is already set.
  EXPECT_EQ(Writes().size(), 4u);
  ASSERT_EQ(after_first.size(), 1u);
  // The second write of the same folder replaces the value, so the section still holds a single
  // key.
  EXPECT_THAT(after_first[0].keys,
              ElementsAre(std::pair<String, String>(u"Update201610/CorporateNo", u"1")));
  EXPECT_EQ(profiles.Sections(u"C:\\Db\\DRKANYO.INI")[0].keys, after_first[0].keys);
}

TEST_F(RepairRun, AFolderThatCannotBeWrittenStopsTheRunWithItsName) {
  // The failing folder stands between two good ones, to show what happens to the one before it and
  // the one after.
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\A")
      .SetString(kSetupIni, u"B", u"DbFolder", u"C:\\Missing")
      .SetString(kSetupIni, u"C", u"DbFolder", u"C:\\C")
      .FailWritesTo(u"C:\\Missing\\DRKANYO.INI", platform::winerror::kPathNotFound);
  int handed = 0;
  form.OnRunEnd = [&](const TRunRecord& record) {
    ++handed;
    EXPECT_EQ(record.Result(), TRunResult::Stopped);
  };
  Press();
  // The system's message, then why: the box adds no full stop after the closing parenthesis.
  constexpr char16_t kError[] =
      u"C:\\Missing\\DRKANYO.INI に書き込めません (フォルダーまたはファイルが見つかりません)";
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, ErrorBox(kError)));
  // The record ends at the folder the error arose at, and is handed on once.
  EXPECT_EQ(handed, 1);
  EXPECT_EQ(form.LastRun.Result(), TRunResult::Stopped);
  EXPECT_EQ(form.LastRun.Error(), kError);
  // C is missing from the record because the run stops at B, while A keeps its outcome.
  EXPECT_THAT(form.LastRun.Folders(),
              ElementsAre(TFolderRecord{u"A", u"C:\\A", u"C:\\A\\DRKANYO.INI",
                                        TFolderOutcome::Repaired, u""},
                          TFolderRecord{u"B", u"C:\\Missing", u"C:\\Missing\\DRKANYO.INI",
                                        TFolderOutcome::Failed, kError}));
  // The failed write, noted with false, is still followed by the flush and the commit. The commit
  // matters for A: its write came earlier and must become durable although the run stops.
  EXPECT_THAT(
      profiles.Calls(),
      ElementsAre(Repair(u"C:\\A\\DRKANYO.INI"), FakeProfile::FlushCall(u"C:\\A\\DRKANYO.INI"),
                  Repair(u"C:\\Missing\\DRKANYO.INI", false),
                  FakeProfile::FlushCall(u"C:\\Missing\\DRKANYO.INI"), FakeProfile::CommitCall(),
                  FakeProfile::FlushCall(kSetupIni)));
  EXPECT_EQ(profiles.Value(u"C:\\A\\DRKANYO.INI", u"Control", u"Update201610/CorporateNo"), u"1");
  EXPECT_FALSE(profiles.HasFile(u"C:\\C\\DRKANYO.INI"));

  // The window stays open for another try, which runs from the start again.
  Press();
  // Two boxes from each of the two runs. The second run begins with the start message and meets
  // the same failure.
  EXPECT_EQ(ui.Events().size(), 4u);
  EXPECT_EQ(ui.Events()[2], kStart);
}

// Both writes succeed here and the failure shows up at the commit. The completion message must
// therefore wait for the commit, or the user would read of a success that did not last.
TEST_F(RepairRun, WritesThatCannotBeMadeDurableAreAnErrorNotACompletion) {
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\A")
      .SetString(kSetupIni, u"B", u"DbFolder", u"C:\\B")
      .FailCommit(u"C:\\B\\DRKANYO.INI", platform::winerror::kDiskFull);
  Press();
  EXPECT_THAT(ui.Events(),
              ElementsAre(kStart, ErrorBox(u"C:\\B\\DRKANYO.INI に書き込めません (容量不足)")));
  EXPECT_THAT(
      profiles.Calls(),
      ElementsAre(Repair(u"C:\\A\\DRKANYO.INI"), FakeProfile::FlushCall(u"C:\\A\\DRKANYO.INI"),
                  Repair(u"C:\\B\\DRKANYO.INI"), FakeProfile::FlushCall(u"C:\\B\\DRKANYO.INI"),
                  FakeProfile::CommitCall(u"C:\\B\\DRKANYO.INI"),
                  FakeProfile::FlushCall(kSetupIni)));
}

TEST_F(RepairRun, InvalidPathCharactersStopTheRun) {
  // The error arises while B's path is joined, so no write is tried for B and C is never reached.
  // The write already made for A stays.
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\A")
      .SetString(kSetupIni, u"B", u"DbFolder", u"C:\\<bad>")
      .SetString(kSetupIni, u"C", u"DbFolder", u"C:\\C");
  Press();
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, ErrorBox(u"パスに無効な文字が含まれています.")));
  EXPECT_THAT(Writes(), ElementsAre(Repair(u"C:\\A\\DRKANYO.INI")));
}

// With no install folder the setup file is asked for by its bare name, while the marker is looked
// for with a leading backslash. The marker's file system and the profile are set up with these two
// different forms.
TEST_F(RepairRun, EmptyInstallFolderLooksUpTheBareSetupFileName) {
  FakeRegistry no_dir;
  no_dir.SetString(kEntry, u"QORVersionString", u"", platform::REG_SZ_TYPE,
                   FakeRegistry::View::Wow32);
  platform::ScopedService<platform::IRegistry> use(no_dir);
  FakeFileSystem marker_at_root({u"\\QORSetup.ini"});
  platform::ScopedService<platform::IFileSystem> use_marker(marker_at_root);
  profiles.SetString(u"NLB_DR4.ini", u"DB1", u"DbFolder", u"C:\\Db1");
  Press();
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, kDone));
  EXPECT_THAT(Writes(), ElementsAre(Repair(u"C:\\Db1\\DRKANYO.INI")));
}

TEST_F(RepairRun, ARegistryErrorWhileLookingUpEndsTheRunBeforeAnyWrite) {
  // The value is stored as text where the lookup expects another type, so reading it raises an
  // error before the setup file is known.
  registry.SetString(kEntry, u"IsHQB", u"1", platform::REG_SZ_TYPE, FakeRegistry::View::Wow32);
  profiles.SetString(kSetupIni, u"DB1", u"DbFolder", u"C:\\Db1");
  Press();
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, ErrorBox(u"'IsHQB' のデータ型が不正です.")));
  EXPECT_TRUE(profiles.Calls().empty());
  EXPECT_EQ(form.LastRun.Result(), TRunResult::Stopped);
  // The record keeps the message as raised; the full stop seen in the box is the box's own.
  EXPECT_EQ(form.LastRun.Error(), u"'IsHQB' のデータ型が不正です");
  EXPECT_TRUE(form.LastRun.Folders().empty());
}

// What a run does to one database folder whose flag reads `stored` (nothing: no file), by mode.
struct FolderCase {
  const char* name;
  TRunMode mode;
  // No value means that the settings file does not exist, which is not the same as a file whose
  // flag is empty.
  std::optional<StringView> stored;
  TFolderOutcome outcome;
  // Whether the run may write the file. The test uses it to demand either exactly one write or
  // none.
  bool written;
};

class RepairRunFolder : public RepairRun, public testing::WithParamInterface<FolderCase> {};

TEST_P(RepairRunFolder, RecordsWhatBecameOfTheFolder) {
  const FolderCase& c = GetParam();
  constexpr char16_t kDb[] = u"C:\\Db1\\DRKANYO.INI";
  // The folder has to exist, or the check cases would end with an error instead of NeedsRepair.
  files.AddDirectory(u"C:\\Db1");
  profiles.SetString(kSetupIni, u"DB1", u"DbFolder", u"C:\\Db1");
  if (c.stored) {
    // A second key makes sure that the file exists for a reason other than the flag.
    profiles.SetString(kDb, u"Control", u"Other", u"keep")
        .SetString(kDb, u"Control", u"Update201610/CorporateNo", *c.stored);
  }
  form.RunMode = c.mode;
  Press();

  EXPECT_THAT(ui.Events(), ElementsAre(kStart, kDone));
  EXPECT_EQ(form.LastRun.Mode(), c.mode);
  EXPECT_EQ(form.LastRun.Result(), TRunResult::Completed);
  EXPECT_EQ(form.LastRun.SetupFile(), kSetupIni);
  EXPECT_THAT(form.LastRun.Folders(),
              ElementsAre(TFolderRecord{u"DB1", u"C:\\Db1", kDb, c.outcome, u""}));
  if (c.written) {
    EXPECT_THAT(Writes(), ElementsAre(Repair(kDb)));
    EXPECT_EQ(profiles.Value(kDb, u"Control", u"Update201610/CorporateNo"), u"1");
  } else {
    EXPECT_TRUE(Writes().empty());
    // A run that writes nothing must not create the file either, so it exists afterwards exactly
    // when the case supplied it.
    EXPECT_EQ(profiles.HasFile(kDb), c.stored.has_value());
  }
}

// The cases pair the modes with stored values. With "1" the window still writes, but a quiet run
// does not. "10" is repaired, so the whole value is compared and a match on its first character
// would not do. A check never writes, whatever it finds.
INSTANTIATE_TEST_SUITE_P(
    Modes, RepairRunFolder,
    testing::Values(
        // The window's run writes every folder, as it always has.
        FolderCase{"WindowMissing", TRunMode::Window, std::nullopt, TFolderOutcome::Repaired, true},
        FolderCase{"WindowZero", TRunMode::Window, u"0", TFolderOutcome::Repaired, true},
        FolderCase{"WindowOne", TRunMode::Window, u"1", TFolderOutcome::Repaired, true},
        FolderCase{"QuietMissing", TRunMode::Quiet, std::nullopt, TFolderOutcome::Repaired, true},
        FolderCase{"QuietZero", TRunMode::Quiet, u"0", TFolderOutcome::Repaired, true},
        FolderCase{"QuietEmpty", TRunMode::Quiet, u"", TFolderOutcome::Repaired, true},
        FolderCase{"QuietOne", TRunMode::Quiet, u"1", TFolderOutcome::AlreadyRepaired, false},
        FolderCase{"QuietOneAndMore", TRunMode::Quiet, u"10", TFolderOutcome::Repaired, true},
        FolderCase{"CheckMissing", TRunMode::Check, std::nullopt, TFolderOutcome::NeedsRepair,
                   false},
        FolderCase{"CheckZero", TRunMode::Check, u"0", TFolderOutcome::NeedsRepair, false},
        FolderCase{"CheckOne", TRunMode::Check, u"1", TFolderOutcome::AlreadyRepaired, false}),
    [](const testing::TestParamInfo<FolderCase>& param) { return std::string(param.param.name); });

TEST_F(RepairRun, RecordsEverySectionInOrderAndHandsTheRecordOnOnce) {
  // One section for each outcome: a folder without the flag, a section without a folder, and a
  // folder whose flag is set.
  profiles.SetString(kSetupIni, u"DB1", u"DbFolder", u"C:\\Db1")
      .SetString(kSetupIni, u"未設定", u"Name", u"x")
      .SetString(kSetupIni, u"DB3", u"DbFolder", u"C:\\Db3\\")
      .SetString(u"C:\\Db3\\DRKANYO.INI", u"Control", u"Update201610/CorporateNo", u"1");
  form.RunMode = TRunMode::Quiet;
  std::vector<TRunRecord> handed;
  // The record is copied at each call, so the size of the list counts the calls and its content
  // shows the record as it was handed on.
  form.OnRunEnd = [&](const TRunRecord& record) { handed.push_back(record); };
  Press();

  // The folder is recorded as the setup file spells it, with its closing backslash, while the file
  // beside it is joined with one separator. A skipped section leaves both empty.
  EXPECT_THAT(form.LastRun.Folders(),
              ElementsAre(TFolderRecord{u"DB1", u"C:\\Db1", u"C:\\Db1\\DRKANYO.INI",
                                        TFolderOutcome::Repaired, u""},
                          TFolderRecord{u"未設定", u"", u"", TFolderOutcome::Skipped, u""},
                          TFolderRecord{u"DB3", u"C:\\Db3\\", u"C:\\Db3\\DRKANYO.INI",
                                        TFolderOutcome::AlreadyRepaired, u""}));
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].Folders(), form.LastRun.Folders());
  EXPECT_EQ(handed[0].Result(), TRunResult::Completed);
}

// A write that waited for its place and could not take it is that folder's error in the record,
// never "repaired"; the folders whose writes landed are repaired.
TEST_F(RepairRun, AFolderWhoseWriteDidNotLandIsRecordedWithItsErrorNotAsRepaired) {
  // All three writes are accepted and B fails later, at the commit. That is why C, which comes
  // after B, is still in the record, whereas a write that fails at once ends the run at its
  // folder.
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\A")
      .SetString(kSetupIni, u"B", u"DbFolder", u"C:\\B")
      .SetString(kSetupIni, u"C", u"DbFolder", u"C:\\C")
      .FailCommit(u"C:\\B\\DRKANYO.INI", platform::winerror::kUnexpNetErr);
  form.RunMode = TRunMode::Quiet;
  Press();
  constexpr char16_t kError[] = u"C:\\B\\DRKANYO.INI に書き込めません (ネットワークエラー)";
  EXPECT_EQ(form.LastRun.Result(), TRunResult::Stopped);
  EXPECT_EQ(form.LastRun.Error(), kError);
  EXPECT_THAT(
      form.LastRun.Folders(),
      ElementsAre(
          TFolderRecord{u"A", u"C:\\A", u"C:\\A\\DRKANYO.INI", TFolderOutcome::Repaired, u""},
          TFolderRecord{u"B", u"C:\\B", u"C:\\B\\DRKANYO.INI", TFolderOutcome::Failed, kError},
          TFolderRecord{u"C", u"C:\\C", u"C:\\C\\DRKANYO.INI", TFolderOutcome::Repaired, u""}));
  // A and C count as repaired although the run as a whole is stopped.
  EXPECT_EQ(form.LastRun.Count(TFolderOutcome::Repaired), 2u);
}

// The record of a long run goes out as the run goes: the writes are committed in rounds, so that
// no more than a round of folders waits to be told.
TEST_F(RepairRun, ALongRunsRecordGoesOutAsTheRunGoes) {
  // Three full rounds, so a record held back until the end would show three times the allowed
  // number at the first line.
  const size_t folders = Unit1::FoldersPerCommit * 3;
  for (size_t i = 0; i < folders; ++i) {
    const String n = IntToStr(static_cast<long long>(i));
    profiles.SetString(kSetupIni, u"DB" + n, u"DbFolder", u"C:\\Db" + n);
  }
  size_t writesAtFirstLine = 0, mostWaiting = 0, lines = 0;
  // Called for each folder's line as it goes out. It notes how many writes had been made at the
  // first line, and the largest number of folders still waiting at any line.
  form.LastRun.SendFoldersTo([&](const TFolderRecord&) {
    if (lines++ == 0) writesAtFirstLine = Writes().size();
    mostWaiting = std::max(mostWaiting, form.LastRun.Waiting());
  });
  form.RunMode = TRunMode::Quiet;
  Press();
  EXPECT_EQ(form.LastRun.Result(), TRunResult::Completed);
  EXPECT_EQ(lines, folders);
  EXPECT_EQ(Writes().size(), folders);
  // At most one round may be written before the first line goes out. Holding lines back until
  // their round is committed also keeps a folder from being reported as repaired when its write
  // did not land.
  EXPECT_LE(writesAtFirstLine, Unit1::FoldersPerCommit);
  EXPECT_LE(mostWaiting, Unit1::FoldersPerCommit);
}

TEST_F(RepairRun, AFolderThatCannotBeJoinedIsRecordedWithoutAFile) {
  profiles.SetString(kSetupIni, u"B", u"DbFolder", u"C:\\<bad>");
  form.RunMode = TRunMode::Check;
  Press();
  // Joining fails before there is a path, so the file stays empty while the folder is kept as it
  // was written. A check reports this as a failure just as a repair does.
  EXPECT_THAT(form.LastRun.Folders(),
              ElementsAre(TFolderRecord{u"B", u"C:\\<bad>", u"", TFolderOutcome::Failed,
                                        u"パスに無効な文字が含まれています"}));
}

// A check answers as a quiet run would end: a folder it can reach and whose file lacks the flag
// needs repair; one it cannot reach, or a file it may not write, stops it with the error and the
// cause the write would meet, never "needs repair", and nothing is written.
TEST_F(RepairRun, ACheckStopsAtAFolderAQuietRunCouldNotRepair) {
  // The folder exists but holds no settings file, so A needs repair. C names the same folder and
  // would get the same answer if the run came that far.
  files.AddDirectory(u"C:\\B");
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\B")
      .SetString(kSetupIni, u"B", u"DbFolder", u"C:\\Missing")
      .SetString(kSetupIni, u"C", u"DbFolder", u"C:\\B");
  form.RunMode = TRunMode::Check;
  Press();
  constexpr char16_t kMissing[] =
      u"C:\\Missing\\DRKANYO.INI に書き込めません (フォルダーまたはファイルが見つかりません)";
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, ErrorBox(kMissing)));
  EXPECT_TRUE(Writes().empty());
  // A check that answers "needs repair" leaves the missing file missing.
  EXPECT_FALSE(profiles.HasFile(u"C:\\B\\DRKANYO.INI"));
  EXPECT_EQ(form.LastRun.Result(), TRunResult::Stopped);
  EXPECT_THAT(form.LastRun.Folders(),
              ElementsAre(TFolderRecord{u"A", u"C:\\B", u"C:\\B\\DRKANYO.INI",
                                        TFolderOutcome::NeedsRepair, u""},
                          TFolderRecord{u"B", u"C:\\Missing", u"C:\\Missing\\DRKANYO.INI",
                                        TFolderOutcome::Failed, kMissing}));

  // The file now exists, lacks the flag and may not be written. The second check therefore stops
  // already at A, and B's missing folder no longer plays a part.
  files.AddFile(u"C:\\B\\DRKANYO.INI");
  files.SetReadOnly(u"C:\\B\\DRKANYO.INI");
  Press();
  constexpr char16_t kReadOnly[] = u"C:\\B\\DRKANYO.INI に書き込めません (アクセス拒否)";
  EXPECT_EQ(ui.Events().back(), ErrorBox(kReadOnly));
  EXPECT_THAT(form.LastRun.Folders(),
              ElementsAre(TFolderRecord{u"A", u"C:\\B", u"C:\\B\\DRKANYO.INI",
                                        TFolderOutcome::Failed, kReadOnly}));
  EXPECT_TRUE(Writes().empty());
}

// What the error box and the record say of a write that fails: the system's message with the file,
// then the cause of the code the write failed for; nothing more when the system gives none.
struct WriteFailureCase {
  const char* name;
  bool atCommit;  // else the write itself fails
  // The code the failure is raised with; 0 stands for a failure without a cause, and then no
  // parenthesis is added.
  uint32_t error;
  const char16_t* message;
};

class RepairRunWriteFailure : public RepairRun,
                              public testing::WithParamInterface<WriteFailureCase> {};

TEST_P(RepairRunWriteFailure, TheBoxAndTheRecordSayWhy) {
  const WriteFailureCase& c = GetParam();
  constexpr char16_t kDb[] = u"\\\\fileserver\\db\\DB001\\DRKANYO.INI";
  profiles.SetString(kSetupIni, u"DB001", u"DbFolder", u"\\\\fileserver\\db\\DB001");
  // The same folder and message form are used for both stages, so the box and the record must read
  // alike whether the write or the commit failed.
  if (c.atCommit) {
    profiles.FailCommit(kDb, c.error);
  } else {
    profiles.FailWritesTo(kDb, c.error);
  }
  form.RunMode = TRunMode::Quiet;
  Press();

  // The expected text goes through ErrorBoxText because the rows differ in their ending: most
  // close with a parenthesis, while the one without a cause does not.
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, ErrorBox(Application::ErrorBoxText(c.message))));
  EXPECT_EQ(form.LastRun.Error(), c.message);
  EXPECT_THAT(form.LastRun.Folders(),
              ElementsAre(TFolderRecord{u"DB001", u"\\\\fileserver\\db\\DB001", kDb,
                                        TFolderOutcome::Failed, c.message}));
  const std::string error = StringToUtf8(c.message);
  // The error appears twice, on the folder's own line and on the closing line, so either can be
  // read without the other.
  EXPECT_EQ(FormatRunRecord(form.LastRun),
            "quiet\t[DB001]\terror (エラー): " + error +
                "\t\\\\fileserver\\db\\DB001\t\\\\fileserver\\db\\DB001\\DRKANYO.INI\n"
                "quiet\tresult\tstopped (中断しました): " +
                error + "\tC:\\QOR\\DR4\\NLB_DR4.ini\n");
}

// Known codes are put into words, and a code without a wording is shown as its number, as in the
// last row. Both stages are covered.
INSTANTIATE_TEST_SUITE_P(
    Causes, RepairRunWriteFailure,
    testing::Values(
        WriteFailureCase{"FullDisk", false, platform::winerror::kDiskFull,
                         u"\\\\fileserver\\db\\DB001\\DRKANYO.INI に書き込めません (容量不足)"},
        WriteFailureCase{"HeldByAnother", false, platform::winerror::kLockViolation,
                         u"\\\\fileserver\\db\\DB001\\DRKANYO.INI に書き込めません "
                         u"(他のプログラムが使用中)"},
        WriteFailureCase{"NoCause", false, 0,
                         u"\\\\fileserver\\db\\DB001\\DRKANYO.INI に書き込めません"},
        WriteFailureCase{"CommitDenied", true, platform::winerror::kAccessDenied,
                         u"\\\\fileserver\\db\\DB001\\DRKANYO.INI に書き込めません (アクセス拒否)"},
        WriteFailureCase{"CommitServerGone", true, platform::winerror::kNetnameDeleted,
                         u"\\\\fileserver\\db\\DB001\\DRKANYO.INI に書き込めません "
                         u"(ネットワークエラー)"},
        WriteFailureCase{"CommitOtherCode", true, 1117,
                         u"\\\\fileserver\\db\\DB001\\DRKANYO.INI に書き込めません (エラー 1117)"}),
    [](const testing::TestParamInfo<WriteFailureCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(RepairRun, EachRunStartsAFreshRecord) {
  // The first run, in window mode, sets the flag. The check then finds it and records one folder
  // as already repaired; if records were carried over, there would be two entries.
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\A");
  Press();
  form.RunMode = TRunMode::Check;
  Press();
  EXPECT_EQ(form.LastRun.Mode(), TRunMode::Check);
  EXPECT_THAT(form.LastRun.Folders(),
              ElementsAre(TFolderRecord{u"A", u"C:\\A", u"C:\\A\\DRKANYO.INI",
                                        TFolderOutcome::AlreadyRepaired, u""}));
}

// A file system on which the installation settings file exists and cannot be opened for reading.
class UnreadableFile : public FakeFileSystem {
 public:
  // Adds the path as an existing file, so a test for existence succeeds and the failure comes from
  // the reading alone.
  explicit UnreadableFile(StringView path) : path_(path) { AddFile(path); }
  std::vector<uint8_t> ReadFileStart(StringView path, size_t count) override {
    if (SameTextAscii(path, path_)) {
      // The second argument is the error code as text, which ends up in the message as "(エラー 5)".
      // Other paths are read as usual.
      throw EInOutError(Format(platform::SFileReadError, {path, u"5"}));
    }
    return FakeFileSystem::ReadFileStart(path, count);
  }

 private:
  String path_;
};

TEST_F(RepairRun, AnUnreadableSetupFileStopsTheRunNamingIt) {
  UnreadableFile unreadable(kSetupIni);
  // This file system replaces the fixture's, so the marker has to be added again. Without it the
  // run would end as not installed and never reach the setup file.
  unreadable.AddFile(u"C:\\QOR\\DR4\\QORSetup.ini");
  platform::ScopedService<platform::IFileSystem> use(unreadable);
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\A");
  Press();
  const String error = u"ファイル 'C:\\QOR\\DR4\\NLB_DR4.ini' を読み込めません (エラー 5)";
  // The message ends in ")", below the full stop: the box adds none.
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, ErrorBox(error)));
  // The file is tried before its sections are asked for, so the profile is not called at all.
  EXPECT_TRUE(profiles.Calls().empty());
  EXPECT_EQ(form.LastRun.Result(), TRunResult::Stopped);
  EXPECT_EQ(form.LastRun.Error(), error);
}

// A folder where the setup file should be is no file on any build: the run stops naming it, as
// the Linux build's profile reader refuses it and the Windows profile functions would read nothing.
TEST_F(RepairRun, AFolderNamedAsTheSetupFileStopsTheRunNamingIt) {
  // The path now names a directory, and the run must give the same message as for a file that
  // cannot be read.
  files.AddDirectory(kSetupIni);
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\A");
  Press();
  const String error = u"ファイル 'C:\\QOR\\DR4\\NLB_DR4.ini' を読み込めません (エラー 5)";
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, ErrorBox(error)));
  // A folder is configured in the profile, so a run that went ahead would have left calls here.
  EXPECT_TRUE(profiles.Calls().empty());
  EXPECT_EQ(form.LastRun.Error(), error);
}

TEST_F(RepairRun, AReadableSetupFileIsOpenedBeforeItsSectionsAreRead) {
  files.AddFile(kSetupIni, {'[', 'A', ']'});
  profiles.SetString(kSetupIni, u"A", u"DbFolder", u"C:\\A");
  // Stays empty if the file is never opened, which the assertion below reports before the value is
  // used.
  std::optional<std::vector<String>> readsAtOpen;
  files.WhenRead([&](StringView path) {
    // Takes a copy of the profile reads at the moment the setup file is opened; its name must not
    // be among them yet, though it must be by the end of the run.
    if (path == kSetupIni) readsAtOpen = profiles.Reads();
  });
  Press();
  ASSERT_TRUE(readsAtOpen.has_value()) << "the setup file was never opened";
  EXPECT_THAT(*readsAtOpen, testing::Not(testing::Contains(String(kSetupIni))));
  EXPECT_THAT(profiles.Reads(), testing::Contains(String(kSetupIni)));
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, kDone));
  EXPECT_THAT(Writes(), ElementsAre(Repair(u"C:\\A\\DRKANYO.INI")));
}

// A setup file that lists no section, because it is missing, empty or holds no section line,
// names no folder: in every mode the run completes, with its message, and writes nothing.
struct SetupWithoutSections {
  const char* name;
  bool onDisk;  // whether the file is there to open
  // The raw bytes given to the fake file system; unused when the file is not on disk.
  std::vector<uint8_t> content;
};

const SetupWithoutSections kSetupsWithoutSections[] = {
    {"Missing", false, {}},
    {"Empty", true, {}},
    {"WithoutASectionLine", true, {'g', 'a', 'r', 'b', 'l', 'e', 'd'}},
};

// GoogleTest finds this function through the argument's namespace and prints the name in failure
// messages instead of the bytes of the struct.
void PrintTo(const SetupWithoutSections& setup, std::ostream* os) {
  *os << setup.name;
}

// The parameter is a pair of setup file and mode, so every kind of file is tried in every mode.
class RepairRunWithoutSections
    : public RepairRun,
      public testing::WithParamInterface<std::tuple<SetupWithoutSections, TRunMode>> {};

TEST_P(RepairRunWithoutSections, IsASuccessThatDidNothing) {
  const auto& [setup, mode] = GetParam();
  // The file has to be made known twice, because the file system and the profile are separate
  // fakes: one supplies the bytes for opening, the other a file without sections.
  if (setup.onDisk) {
    files.AddFile(kSetupIni, setup.content);
    profiles.AddFile(kSetupIni);
  }
  form.RunMode = mode;
  Press();
  // Having nothing to do is a success: the completion message is shown, and the record names the
  // setup file but no folder.
  EXPECT_THAT(ui.Events(), ElementsAre(kStart, kDone));
  EXPECT_EQ(form.LastRun.Result(), TRunResult::Completed);
  EXPECT_EQ(form.LastRun.SetupFile(), kSetupIni);
  EXPECT_TRUE(form.LastRun.Folders().empty());
  EXPECT_TRUE(Writes().empty());
}

std::string SetupAndModeName(
    const testing::TestParamInfo<RepairRunWithoutSections::ParamType>& info) {
  // Indexed by the value of the mode, so the order must match the enumeration, and a new mode
  // needs a name here before it is used. The first setup in window mode gives "MissingWindow".
  static constexpr const char* kModes[] = {"Window", "Quiet", "Check"};
  return std::string(std::get<0>(info.param).name) +
         kModes[static_cast<int>(std::get<1>(info.param))];
}

// Three setups by three modes give nine tests.
INSTANTIATE_TEST_SUITE_P(Setups, RepairRunWithoutSections,
                         testing::Combine(testing::ValuesIn(kSetupsWithoutSections),
                                          testing::Values(TRunMode::Window, TRunMode::Quiet,
                                                          TRunMode::Check)),
                         SetupAndModeName);

TEST(TForm1, OwnsItsApplicationInformationComponent) {
  ScopedCommonFolder common{u""};
  TForm1 form(nullptr);
  // An assertion that ends the test on failure, since the next line uses the pointer.
  ASSERT_NE(form.AppInfo, nullptr);
  EXPECT_EQ(form.AppInfo->Owner(), &form);
  // The information component is the one component the form owns, and it names the form as its
  // owner.
  EXPECT_EQ(form.ComponentCount(), 1);
}

}  // namespace
