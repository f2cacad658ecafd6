/*
 * Runs RunTool with argument lists against a fake host and checks the exit code, the printed text,
 * the log and the writes that result. Fake registry, profile and file services come from the
 * fixture's base, so a run meets one folder that lacks the flag and one that already holds it. The
 * host gathers output in strings, can make the log fail at opening or at appending, and runs the
 * window as a single press of its button. Several tests build a second host for a further run,
 * because a host's strings grow from run to run.
 */
#include "ToolRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "CommandLine.h"
#include "FrontEndCommon.h"
#include "Unit1.h"
#include "app/ControlCharacterCases.h"
#include "app/InstalledProduct.h"
#include "support/FakeFrontEnd.h"

namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// DB1's file starts without the flag and DB2's starts with it, so a default quiet run has one file
// to write and one to leave alone.
constexpr char16_t kDb1[] = u"C:\\Db1\\DRKANYO.INI";
constexpr char16_t kDb2[] = u"C:\\Db2\\DRKANYO.INI";
// A fixed time lets the tests compare whole log lines.
constexpr char kStamp[] = "2016-10-01 09:30:00 +09:00";

// A host that keeps what the tool printed and logged, with a log that can refuse to open or to
// take text, and a window that is pressed once.
class FakeHost final : public TToolHost {
 public:
  // The log holds a reference to its host, so the text outlives the log object but the host must
  // outlive the log.
  struct Log final : TRunLog {
    explicit Log(FakeHost& host) : host_(host) {}
    void Append(std::string_view text) override {
      // The throw comes before the append, so a refused text leaves `logged` unchanged.
      if (host_.failAppend) throw Exception(host_.appendFailure);
      host_.logged += text;
    }
    FakeHost& host_;
  };

  void Out(std::string_view text) override {
    out += text;
    // The joined text cannot show how it was divided, so the calls are counted apart from it.
    ++outCalls;
  }
  void Err(std::string_view text) override { err += text; }
  void WindowError(std::string_view text) override { windowError += text; }
  std::unique_ptr<TRunLog> OpenLog(StringView path) override {
    // The path is noted before the refusal, so `openedLog` tells that a log was asked for, even
    // one that failed to open.
    openedLog = String(path);
    if (failOpen) throw Exception(openFailure);
    return std::make_unique<Log>(*this);
  }
  int RunWindow(const std::function<void(TForm1&)>& prepare) override {
    ++windows;
    PressingFrontEnd ui;
    const int code = RunMainForm(ui, prepare);
    // The front end is local to this call, so its events are copied out before it goes. The
    // assignment replaces the boxes of an earlier window.
    boxes = ui.Events();
    return code;
  }
  std::string Now() override { return kStamp; }
  String ComputerName() override { return u"PC01"; }
  String UserName() override { return u"yamada"; }

  bool failOpen = false;
  bool failAppend = false;
  String openFailure = u"ログファイル 'x' に書き込めません: denied";
  String appendFailure = u"disk full";
  std::string out, err, windowError, logged;
  // Empty until a log is asked for, which lets a test tell "no log" from a log with any path.
  std::optional<String> openedLog;
  int windows = 0;
  int outCalls = 0;
  std::vector<FakeFrontEnd::Event> boxes;

 private:
  // A window whose button is pressed once before it closes.
  struct PressingFrontEnd : FakeFrontEnd {
    void Run(TForm1& form) {
      Application::HandleEvent([&] { form.btnExecClick(nullptr); });
    }
  };
};

class ToolRun : public testing::Test, protected InstalledProduct {
 protected:
  // Both folders exist in the fake file system, because a check answers an error, not "needs
  // repair", for a folder it cannot reach. DB2 is given the flag value "1".
  ToolRun() {
    files.AddDirectory(u"C:\\Db1");
    files.AddDirectory(u"C:\\Db2");
    profiles.SetString(kSetupIni, u"DB1", u"DbFolder", u"C:\\Db1")
        .SetString(kSetupIni, u"DB2", u"DbFolder", u"C:\\Db2")
        .SetString(kDb2, u"Control", u"Update201610/CorporateNo", u"1");
  }

  int Run(std::vector<String> args) { return RunTool(args, host); }

  // No box of a run without window may reach the user.
  FakeFrontEnd boxes;
  FakeHost host;
};

// A folder's line holds the mode, the section, the outcome, the folder and its file, parted by
// tabs; the closing line holds the counts and the setup file. DB1 is written and DB2 is not, so
// the counts read 1 and 1.
TEST_F(ToolRun, QuietRepairsWithoutBoxesAndPrintsTheRecord) {
  EXPECT_EQ(Run({u"/quiet"}), ExitDone);
  EXPECT_THAT(boxes.Events(), IsEmpty());
  EXPECT_EQ(host.windows, 0);
  EXPECT_THAT(Writes(), testing::ElementsAre(Repair(kDb1)));
  EXPECT_EQ(host.out,
            "quiet\t[DB1]\trepaired (修復しました)\tC:\\Db1\tC:\\Db1\\DRKANYO.INI\n"
            "quiet\t[DB2]\talready repaired (修復済み)\tC:\\Db2\tC:\\Db2\\DRKANYO.INI\n"
            "quiet\tresult\tdone (正常に終了しました): 1 repaired, 1 already repaired\t"
            "C:\\QOR\\DR4\\NLB_DR4.ini\n");
  EXPECT_EQ(host.err, "");
}

// The record of a run over many sections goes out as the run goes, in blocks that together are
// the whole record, line by line.
TEST_F(ToolRun, ARecordPrintedInBlocksIsWhole) {
  // These sections follow DB1 and DB2 in the setup file, so their lines form one unbroken stretch
  // that a single substring can match.
  constexpr int kSections = 1200;
  std::string expected;
  for (int i = 0; i < kSections; ++i) {
    const std::string name = "S" + std::to_string(i);
    profiles.SetString(kSetupIni, Utf8ToString(name), u"Other", u"x");
    // A skipped section has no folder and no file, so its line ends in two tabs with nothing after
    // them.
    expected += "check\t[" + name + "]\tskipped: no DbFolder (DbFolder がありません)\t\t\n";
  }
  EXPECT_EQ(Run({u"--check"}), ExitNeedsRepair);
  // More than one call shows that the record was split. The substring check on the joined text
  // then fails if a line is lost, doubled or cut at a block's edge.
  EXPECT_GT(host.outCalls, 1);
  EXPECT_THAT(host.out, HasSubstr(expected));
  EXPECT_THAT(host.out,
              testing::EndsWith("1 already repaired, 1200 skipped\tC:\\QOR\\DR4\\NLB_DR4.ini\n"));
}

TEST_F(ToolRun, CheckWritesNothingAndSaysWhetherAFolderNeedsTheRepair) {
  // One folder without the flag is enough for this exit code, although DB2 is already repaired.
  EXPECT_EQ(Run({u"--check"}), ExitNeedsRepair);
  EXPECT_THAT(boxes.Events(), IsEmpty());
  EXPECT_THAT(Writes(), IsEmpty());
  EXPECT_THAT(host.out, HasSubstr("check\t[DB1]\tneeds repair"));
  EXPECT_THAT(host.out, HasSubstr("check\t[DB2]\talready repaired"));
}

// A logon script repairs where the check answers 4: a folder a repair could not reach, or a file
// it could not write, answers the repair's error and code, never 4, as a quiet run would.
TEST_F(ToolRun, CheckOfAFolderItCannotRepairEndsWithTheErrorNotNeedsRepair) {
  // This folder is not in the fake file system. DB1 still needs repair, yet the error decides the
  // exit code.
  profiles.SetString(kSetupIni, u"DB3", u"DbFolder", u"\\\\fileserver\\down\\DB3");
  EXPECT_EQ(Run({u"--check"}), ExitStopped);
  EXPECT_THAT(Writes(), IsEmpty());
  EXPECT_THAT(host.out, HasSubstr("check\t[DB3]\terror (エラー): "
                                  "\\\\fileserver\\down\\DB3\\DRKANYO.INI に書き込めません"));

  // The same host is used again and its output accumulates, so the first run's text is cleared.
  // The second run meets the read-only DB1 before it could come to DB3.
  host.out.clear();
  files.AddFile(kDb1);
  files.SetReadOnly(kDb1);
  EXPECT_EQ(Run({u"--check"}), ExitStopped);
  EXPECT_THAT(host.out,
              HasSubstr("check\t[DB1]\terror (エラー): C:\\Db1\\DRKANYO.INI に書き込めません"));
}

TEST_F(ToolRun, ExitCodesOfRunsWithoutWindow) {
  const struct {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*arrange)(FakeProfile&);
    bool installed;
    TExitCode code;
    const char* printed;
  } cases[] = {
      {"repaired", [](FakeProfile&) {}, true, ExitDone, "done"},
      {"nothing to do",
       [](FakeProfile& p) { p.SetString(kDb1, u"Control", u"Update201610/CorporateNo", u"1"); },
       true, ExitDone, "2 already repaired"},
      {"not installed", [](FakeProfile&) {}, false, ExitNotInstalled, "not installed"},
      {"write error", [](FakeProfile& p) { p.FailWritesTo(kDb1); }, true, ExitStopped,
       "error (エラー): C:\\Db1\\DRKANYO.INI に書き込めません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The table of registered systems is built once per process; each case looks afresh.
    FreeDotNetSysArray();
    // A new profile for each case keeps a repair made by one case from turning the next into
    // "already repaired".
    FakeProfile settings;
    settings.SetString(kSetupIni, u"DB1", u"DbFolder", u"C:\\Db1")
        .SetString(kSetupIni, u"DB2", u"DbFolder", u"C:\\Db2")
        .SetString(kDb2, u"Control", u"Update201610/CorporateNo", u"1");
    // The case changes the settings after the common values are in place, so it can add DB1's flag
    // or make DB1's write fail.
    c.arrange(settings);
    platform::ScopedService<platform::IProfile> use_settings(settings);
    FakeFileSystem no_marker;
    // Filled for the uninstalled case alone: an empty file system then hides the product's marker.
    // It is declared after `no_marker`, so it is destroyed first and never refers to a dead
    // object.
    std::optional<platform::ScopedService<platform::IFileSystem>> uninstalled;
    if (!c.installed) uninstalled.emplace(no_marker);
    FakeHost fresh;
    EXPECT_EQ(RunTool({u"/quiet"}, fresh), c.code);
    EXPECT_THAT(fresh.out, HasSubstr(c.printed));
  }
}

TEST_F(ToolRun, WrongArgumentsPrintTheUsageAndDoNothing) {
  // Valid arguments surround the wrong one, which shows that none of them is carried out: the log
  // is not even opened, and neither profile nor registry is called.
  EXPECT_EQ(Run({u"/quiet", u"/frobnicate", u"/log", u"x.log"}), ExitBadArguments);
  EXPECT_THAT(host.err, HasSubstr("/frobnicate"));
  EXPECT_THAT(host.err, HasSubstr(StringToUtf8(CommandLineUsage)));
  EXPECT_EQ(host.out, "");
  EXPECT_FALSE(host.openedLog);
  EXPECT_EQ(host.windows, 0);
  EXPECT_TRUE(profiles.Calls().empty());
  EXPECT_TRUE(registry.OpenCalls().empty());
}

// A start meant for the window with a stray argument tells its user where they look (a box where
// there is no console), does nothing, and still answers a script with 2.
TEST_F(ToolRun, AStrayArgumentOfAWindowStartIsShownWhereTheUserLooks) {
  // Without /quiet or /check this counts as a window start, so the message goes to `windowError`
  // and `err` stays empty.
  EXPECT_EQ(Run({u"C:\\Users\\yamada\\Desktop\\DRKANYO.INI"}), ExitBadArguments);
  EXPECT_THAT(host.windowError, HasSubstr("DRKANYO.INI"));
  EXPECT_THAT(host.windowError, HasSubstr(StringToUtf8(CommandLineUsage)));
  EXPECT_EQ(host.err, "");
  EXPECT_EQ(host.windows, 0);
  EXPECT_TRUE(profiles.Calls().empty());
}

// Whatever a settings file, the command line or a log's failure puts into a printed line, the
// line stays one line and steers no terminal: each control character prints as one blank.
TEST_F(ToolRun, ControlCharactersPrintAsBlanks) {
  // Adjacent control characters are not merged: the two in the folder print as two blanks. The
  // character after them takes two UTF-16 units and must come through whole.
  profiles.SetString(kSetupIni, u"経理\u009B2J\u202E", u"DbFolder", u"C:\\Db\u0085\u2028𠮷");
  EXPECT_EQ(Run({u"/quiet"}), ExitDone);
  EXPECT_THAT(host.out, HasSubstr("\nquiet\t[経理 2J ]\trepaired (修復しました)\tC:\\Db  𠮷\t"
                                  "C:\\Db  𠮷\\DRKANYO.INI\n"));

  const struct {
    const char* name;
    std::vector<String> args;  // each "#" the control character
    bool refuseLog, refuseRecord;
    // A pointer to member lets each row name the stream its message is expected in.
    std::string FakeHost::*printed;
    const char* expected;  // after "DR4Recovery: "
  } cases[] = {
      {"wrong argument",
       {u"/quiet", u"/x#𠮷"},
       false,
       false,
       &FakeHost::err,
       "不明な引数です: /x 𠮷 (unknown argument)\n\n"},
      {"log refused",
       {u"/quiet", u"/log", u"x.log"},
       true,
       false,
       &FakeHost::err,
       "D:\\ログ 𠮷.log に書き込めません\n"},
      {"log refused by the window",
       {u"/log", u"x.log"},
       true,
       false,
       &FakeHost::windowError,
       "D:\\ログ 𠮷.log に書き込めません\n"},
      {"record refused",
       {u"/check", u"/log", u"x.log"},
       false,
       true,
       &FakeHost::err,
       "D:\\ログ 𠮷.log に書き込めません\n"},
  };
  for (const auto& c : cases) {
    for (const char16_t control : BlankedCharacters()) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << CodePoint(control));
      const auto withControl = [control](StringView text) {
        String replaced(text);
        for (char16_t& unit : replaced) {
          // Comparing single units is enough here, since no half of a surrogate pair equals "#".
          if (unit == u'#') unit = control;
        }
        return replaced;
      };
      std::vector<String> args;
      for (const String& arg : c.args) args.push_back(withControl(arg));
      FakeHost fresh;
      fresh.failOpen = c.refuseLog;
      fresh.failAppend = c.refuseRecord;
      // Both failures get the same text, as a row makes at most one of them happen.
      fresh.openFailure = fresh.appendFailure = withControl(u"D:\\ログ#𠮷.log に書き込めません");
      RunTool(args, fresh);
      // Just the start is compared, because the usage follows the message about a wrong argument.
      EXPECT_THAT(fresh.*c.printed, testing::StartsWith("DR4Recovery: " + std::string(c.expected)));
    }
  }
}

TEST_F(ToolRun, HelpPrintsTheUsageAndDoesNothing) {
  EXPECT_EQ(Run({u"/?"}), ExitDone);
  // Help that was asked for goes to standard output and ends with ExitDone, whereas the usage
  // after a wrong argument goes to the error output.
  EXPECT_EQ(host.out, StringToUtf8(CommandLineUsage));
  EXPECT_EQ(host.windows, 0);
  EXPECT_TRUE(registry.OpenCalls().empty());
}

TEST_F(ToolRun, TheLogTakesTheStampedRecordInsteadOfStandardOutput) {
  EXPECT_EQ(Run({u"/quiet", u"/log", u"C:\\Logs\\dr4.log"}), ExitDone);
  EXPECT_EQ(host.openedLog, u"C:\\Logs\\dr4.log");
  EXPECT_EQ(host.out, "");
  // A log line is the printed line with the time, the computer and the user put before it.
  const std::string lead = std::string(kStamp) + "\tPC01\tyamada\tquiet\t";
  EXPECT_THAT(host.logged, HasSubstr(lead + "[DB1]\trepaired (修復しました)\t"));
  EXPECT_THAT(host.logged, HasSubstr(lead + "result\tdone"));
}

TEST_F(ToolRun, ALogThatCannotBeOpenedStopsTheToolBeforeAnythingIsDone) {
  // Both modes run without a window, so the refusal is reported through `err`. A bare /log, tried
  // below, is a window start and reports through `windowError`.
  for (const auto& args : std::vector<std::vector<String>>{{u"/quiet", u"/log", u"x.log"},
                                                           {u"/check", u"/log", u"x.log"}}) {
    FakeHost refusing;
    refusing.failOpen = true;
    EXPECT_EQ(RunTool(args, refusing), ExitStopped);
    EXPECT_THAT(refusing.err, HasSubstr("denied"));
    EXPECT_EQ(refusing.out, "");
  }
  host.failOpen = true;
  EXPECT_EQ(Run({u"/log", u"x.log"}), ExitStopped);
  EXPECT_THAT(host.windowError, HasSubstr("denied"));
  EXPECT_EQ(host.windows, 0);
  // The three runs share the fixture's profile and registry, so these checks cover all of them.
  EXPECT_TRUE(profiles.Calls().empty());
  EXPECT_TRUE(registry.OpenCalls().empty());
}

TEST_F(ToolRun, ALogThatRefusesTheRecordIsAnError) {
  host.failAppend = true;
  // Nothing but the log fails here, and that alone turns the exit code into ExitStopped.
  EXPECT_EQ(Run({u"/quiet", u"/log", u"x.log"}), ExitStopped);
  EXPECT_THAT(host.err, HasSubstr("disk full"));
}

TEST_F(ToolRun, TheWindowLogsEachRunOnlyWhenALogIsGiven) {
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(host.windows, 1);
  EXPECT_FALSE(host.openedLog);
  EXPECT_EQ(host.boxes.size(), 2u);  // start and completion, as always
  // The window writes DB2 as well, although its flag is already set; a quiet run would leave it
  // alone.
  EXPECT_THAT(Writes(), testing::ElementsAre(Repair(kDb1), Repair(kDb2)));

  FakeHost logging;
  EXPECT_EQ(RunTool({u"/log", u"w.log"}, logging), 0);
  EXPECT_EQ(logging.boxes.size(), 2u);
  EXPECT_EQ(logging.out, "");
  EXPECT_THAT(
      logging.logged,
      HasSubstr(std::string(kStamp) + "\tPC01\tyamada\twindow\t[DB2]\trepaired (修復しました)\t"));
}

TEST_F(ToolRun, AWindowRunWhoseLogRefusesTheRecordShowsTheReason) {
  host.failAppend = true;
  // Unlike a quiet run, a window run still answers 0 when its log refuses the record. The reason
  // comes as a third box after the completion message, with a full stop added to "disk full".
  EXPECT_EQ(Run({u"/log", u"w.log"}), 0);
  ASSERT_EQ(host.boxes.size(), 3u);
  EXPECT_EQ(host.boxes[1].text, Unit1::DoneMessage);
  EXPECT_EQ(host.boxes[2], (FakeFrontEnd::Event{FakeFrontEnd::Kind::Error, u"disk full."}));
}

}  // namespace
