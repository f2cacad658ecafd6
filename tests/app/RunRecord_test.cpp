/*
 * Drives run records through the calls a repair or check makes, then compares the tab-separated
 * lines, the counts and the exit code they lead to. Start opens a record; a folder goes through
 * BeginFolder, perhaps SetFolderFile, and EndFolder; Complete, NotInstalled or Stop closes the
 * run. Folders stay in the record unless SendFoldersTo hands them to a callback, and then a
 * repaired folder waits for Written or Stop. The control characters come from a shared header, and
 * the last test reads time stamps back into seconds.
 */
#include "RunRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include "app/ControlCharacterCases.h"

namespace {

// The middle folder has no path and gets no file, so its two path columns must come out empty.
// StartForgetsThePreviousRun reuses this record as one with something to forget.
TRunRecord QuietRunOverThreeFolders() {
  TRunRecord record;
  record.Start(TRunMode::Quiet);
  record.SetSetupFile(u"C:\\QOR\\DR4\\NLB_DR4.ini");
  record.BeginFolder(u"DB1", u"C:\\QOR\\DR4\\Data1");
  record.SetFolderFile(u"C:\\QOR\\DR4\\Data1\\DRKANYO.INI");
  record.EndFolder(TFolderOutcome::Repaired);
  record.BeginFolder(u"未設定", u"");
  record.EndFolder(TFolderOutcome::Skipped);
  record.BeginFolder(u"DB2", u"D:\\DR4DATA");
  record.SetFolderFile(u"D:\\DR4DATA\\DRKANYO.INI");
  record.EndFolder(TFolderOutcome::AlreadyRepaired);
  record.Complete();
  return record;
}

// One run's record and the lines it makes, with the stamp, the computer and the user in front
// when the run's origin is given.
struct RecordCase {
  const char* name;
  // A lambda without captures converts to this pointer, so the record is built inside the test and
  // not while the table is initialized.
  TRunRecord (*run)();
  std::optional<TRunOrigin> origin;
  std::string lines;
};

// Found by googletest through the argument's type; without it a failing case would print the
// struct as raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.name;
}

// Stands before the table because objects of one source file initialize in the order of their
// definition, and the table's lines are built from this text.
const std::string kLead = "2016-10-01 09:30:00 +09:00\t経理-PC01\tyamada\tquiet\t";

// A folder line ends with the section, outcome, folder and file columns and keeps the tabs of
// empty ones; a result line drops the setup file column when none was set. Outcomes with a count
// of zero are left out of the result, so the check of one folder says just "1 need repair".
const RecordCase kRecordCases[] = {
    {"OneLinePerFolderThenTheResultEachNamingWhenWhereAndWho", QuietRunOverThreeFolders,
     TRunOrigin{"2016-10-01 09:30:00 +09:00", u"経理-PC01", u"yamada"},
     kLead +
         "[DB1]\trepaired (修復しました)\t"
         "C:\\QOR\\DR4\\Data1\tC:\\QOR\\DR4\\Data1\\DRKANYO.INI\n" +
         kLead + "[未設定]\tskipped: no DbFolder (DbFolder がありません)\t\t\n" + kLead +
         "[DB2]\talready repaired (修復済み)\tD:\\DR4DATA\tD:\\DR4DATA\\DRKANYO.INI\n" + kLead +
         "result\tdone (正常に終了しました): 1 repaired, 1 already repaired, 1 skipped\t"
         "C:\\QOR\\DR4\\NLB_DR4.ini\n"},
    {"ANameWithATabOrLineBreakKeepsToItsColumn",
     [] {
       // The origin below carries the tab and the line break: "a\r\nb" becomes "a  b", one blank
       // for each character, so the line still splits into the same columns.
       TRunRecord record;
       record.Start(TRunMode::Check);
       record.NotInstalled();
       return record;
     },
     TRunOrigin{"2016-10-01 09:30:00 +09:00", u"PC\t01", u"a\r\nb"},
     "2016-10-01 09:30:00 +09:00\tPC 01\ta  b\tcheck\tresult\t"
     "not installed (ＤＲ４がインストールされていません)\n"},
    {"WithoutAStampLinesBeginWithTheMode",
     [] {
       TRunRecord record;
       record.Start(TRunMode::Check);
       record.SetSetupFile(u"NLB_DR4.ini");
       record.BeginFolder(u"A", u"C:\\A");
       record.SetFolderFile(u"C:\\A\\DRKANYO.INI");
       record.EndFolder(TFolderOutcome::NeedsRepair);
       record.Complete();
       return record;
     },
     std::nullopt,
     "check\t[A]\tneeds repair (修復が必要)\tC:\\A\tC:\\A\\DRKANYO.INI\n"
     "check\tresult\tchecked (確認しました): 1 need repair\tNLB_DR4.ini\n"},
    {"ASetupFileWithoutFoldersSaysSo",
     [] {
       TRunRecord record;
       record.Start(TRunMode::Window);
       record.SetSetupFile(u"C:\\P\\NLB_DR4.ini");
       record.Complete();
       return record;
     },
     std::nullopt,
     "window\tresult\tdone (正常に終了しました): no database folders listed "
     "(データベースフォルダの記載がありません)\tC:\\P\\NLB_DR4.ini\n"},
    {"NotInstalled",
     [] {
       TRunRecord record;
       record.Start(TRunMode::Quiet);
       record.NotInstalled();
       return record;
     },
     std::nullopt, "quiet\tresult\tnot installed (ＤＲ４がインストールされていません)\n"},
    {"AStoppedRunShowsTheErrorAtItsFolderOnOneLine",
     [] {
       TRunRecord record;
       record.Start(TRunMode::Quiet);
       record.SetSetupFile(u"C:\\P\\NLB_DR4.ini");
       record.BeginFolder(u"B\tx", u"C:\\B");
       record.SetFolderFile(u"C:\\B\\DRKANYO.INI");
       // Stop comes while the folder is still open, without EndFolder, so the error goes both to
       // the folder's line and to the result.
       record.Stop(u"C:\\B\\DRKANYO.INI に書き込めません\r\n(2)");
       return record;
     },
     std::nullopt,
     "quiet\t[B x]\terror (エラー): C:\\B\\DRKANYO.INI に書き込めません  (2)\tC:\\B\t"
     "C:\\B\\DRKANYO.INI\n"
     "quiet\tresult\tstopped (中断しました): C:\\B\\DRKANYO.INI に書き込めません  (2)\t"
     "C:\\P\\NLB_DR4.ini\n"},
};

class FormatRunRecordLines : public testing::TestWithParam<RecordCase> {};

TEST_P(FormatRunRecordLines, OfEachRun) {
  const RecordCase& c = GetParam();
  const TRunRecord record = c.run();
  EXPECT_EQ(c.origin ? FormatRunRecord(record, *c.origin) : FormatRunRecord(record), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Records, FormatRunRecordLines, testing::ValuesIn(kRecordCases),
                         [](const testing::TestParamInfo<RecordCase>& param) {
                           return std::string(param.param.name);
                         });

// Names and paths from a settings file reach a terminal that prints the record: each control
// character is one blank, in every column, and the text around it, a surrogate pair among it,
// stays as it was.
TEST(FormatRunRecord, EachControlCharacterIsOneBlankInEveryColumn) {
  for (const char16_t c : BlankedCharacters()) {
    SCOPED_TRACE(CodePoint(c));
    // The count form also makes a one-character string of U+0000, which a literal read up to its
    // ending zero could not carry.
    const String x(1, c);
    TRunRecord record;
    record.Start(TRunMode::Quiet);
    record.SetSetupFile(u"C:\\QOR" + x + u"\\NLB_DR4.ini");
    record.BeginFolder(u"経理" + x + u"𠮷", u"D:\\データ" + x + u"𠮷");
    record.SetFolderFile(u"D:\\データ" + x + u"𠮷\\DRKANYO.INI");
    record.EndFolder(TFolderOutcome::Repaired);
    record.BeginFolder(x + u"DB2", u"E:\\" + x + x);
    record.Stop(u"E:\\" + x + x + u" に書き込めません");
    EXPECT_EQ(FormatRunRecord(record, {"2016-10-01 09:30:00 +09:00", u"PC" + x, u"山田" + x}),
              "2016-10-01 09:30:00 +09:00\tPC \t山田 \tquiet\t[経理 𠮷]\trepaired (修復しました)\t"
              "D:\\データ 𠮷\tD:\\データ 𠮷\\DRKANYO.INI\n"
              "2016-10-01 09:30:00 +09:00\tPC \t山田 \tquiet\t[ DB2]\t"
              "error (エラー): E:\\   に書き込めません\tE:\\  \t\n"
              "2016-10-01 09:30:00 +09:00\tPC \t山田 \tquiet\tresult\t"
              "stopped (中断しました): E:\\   に書き込めません\tC:\\QOR \\NLB_DR4.ini\n");
  }
}

TEST(FormatRunRecord, TextBesideTheControlCharactersStaysAsItIs) {
  for (const StringView kept : kKeptTexts) {
    const std::string utf8 = StringToUtf8(kept);
    SCOPED_TRACE(utf8);
    TRunRecord record;
    record.Start(TRunMode::Check);
    record.BeginFolder(kept, u"D:\\" + String(kept));
    record.SetFolderFile(u"D:\\" + String(kept) + u"\\DRKANYO.INI");
    record.EndFolder(TFolderOutcome::NeedsRepair);
    record.Complete();
    EXPECT_EQ(FormatRunRecord(record),
              "check\t[" + utf8 + "]\tneeds repair (修復が必要)\tD:\\" + utf8 + "\tD:\\" + utf8 +
                  "\\DRKANYO.INI\n"
                  "check\tresult\tchecked (確認しました): 1 need repair\n");
  }
}

TEST(TRunRecord, AnErrorBetweenFoldersBelongsToTheRunAlone) {
  TRunRecord record;
  record.Start(TRunMode::Window);
  record.BeginFolder(u"A", u"C:\\A");
  record.EndFolder(TFolderOutcome::Repaired);
  // The folder was ended before the error, so Stop finds none open and leaves its outcome as it
  // was.
  record.Stop(u"boom");
  ASSERT_EQ(record.Folders().size(), 1u);
  EXPECT_EQ(record.Folders()[0].Outcome, TFolderOutcome::Repaired);
  EXPECT_EQ(record.Folders()[0].Error, u"");
  EXPECT_EQ(record.Error(), u"boom");
}

// A run over a million sections hands each folder on as it ends and keeps none; what it hands on
// and counts is what a kept record holds, the folder that met the error included.
TEST(TRunRecord, FoldersSentOnAreTheOnesAKeptRecordHolds) {
  std::vector<TFolderRecord> sent;
  TRunRecord record;
  // The callback holds sent by reference, so sent is declared first and outlives the record.
  record.SendFoldersTo([&sent](const TFolderRecord& folder) { sent.push_back(folder); });
  record.Start(TRunMode::Quiet);
  TRunRecord kept;
  kept.Start(TRunMode::Quiet);
  for (TRunRecord* r : {&record, &kept}) {
    r->BeginFolder(u"DB1", u"C:\\Db1");
    r->SetFolderFile(u"C:\\Db1\\DRKANYO.INI");
    r->EndFolder(TFolderOutcome::Repaired);
    r->BeginFolder(u"DB2", u"");
    r->EndFolder(TFolderOutcome::Skipped);
    r->BeginFolder(u"DB3", u"C:\\Db3");
    // DB3 is still open here: Stop ends it with the error, and the repaired DB1 that was waiting
    // is sent first, with DB2 behind it.
    r->Stop(u"boom");
  }
  EXPECT_EQ(sent, kept.Folders());
  EXPECT_TRUE(record.Folders().empty());
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].Error, u"boom");
  for (const TFolderOutcome outcome : {TFolderOutcome::Repaired, TFolderOutcome::Skipped,
                                       TFolderOutcome::Failed, TFolderOutcome::NeedsRepair}) {
    EXPECT_EQ(record.Count(outcome), kept.Count(outcome));
  }
  EXPECT_EQ(record.Count(TFolderOutcome::Repaired), 1u);
  // The next run sends its folders the same way.
  record.Start(TRunMode::Check);
  record.BeginFolder(u"DB4", u"C:\\Db4");
  record.EndFolder(TFolderOutcome::NeedsRepair);
  // The callback survives Start while the counts begin at zero again. A folder that needs repair
  // was not written, so it is sent at once.
  EXPECT_EQ(sent.size(), 4u);
  EXPECT_EQ(record.Count(TFolderOutcome::Repaired), 0u);
}

// A written folder is told only once its write is known to have landed: it waits, with the
// folders after it so that the record keeps their order, until the run says which writes did
// not land.
TEST(TRunRecord, AWrittenFolderWaitsUntilItsWriteIsKnownToHaveLanded) {
  std::vector<TFolderRecord> sent;
  TRunRecord record;
  record.SendFoldersTo([&sent](const TFolderRecord& folder) { sent.push_back(folder); });
  record.Start(TRunMode::Quiet);
  const auto folder = [&record](StringView section, TFolderOutcome outcome) {
    record.BeginFolder(section, u"C:\\" + String(section));
    record.SetFolderFile(u"C:\\" + String(section) + u"\\DRKANYO.INI");
    record.EndFolder(outcome);
  };
  folder(u"A", TFolderOutcome::AlreadyRepaired);
  folder(u"B", TFolderOutcome::Repaired);
  folder(u"C", TFolderOutcome::Skipped);
  folder(u"D", TFolderOutcome::Repaired);
  // A has no written folder before it and goes out at once. B waits for its write, and C and D
  // queue behind it, which leaves 3 waiting; a repair is counted only when it is released.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(record.Waiting(), 3u);
  EXPECT_EQ(record.Count(TFolderOutcome::Repaired), 0u);

  // The file path picks the waiting folder: D turns from repaired to failed and takes the message,
  // but keeps its place in the queue until Written.
  record.Unwritten(u"C:\\D\\DRKANYO.INI", u"C:\\D\\DRKANYO.INI に書き込めません");
  // A file that no waiting folder wrote changes nothing.
  record.Unwritten(u"C:\\A\\DRKANYO.INI", u"C:\\A\\DRKANYO.INI に書き込めません");
  // Settles the writes still in doubt: B, C and D are sent in that order, B as repaired.
  record.Written();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(record.Waiting(), 0u);
  EXPECT_EQ(sent[1].Section, u"B");
  EXPECT_EQ(sent[1].Outcome, TFolderOutcome::Repaired);
  EXPECT_EQ(sent[2].Section, u"C");
  EXPECT_EQ(sent[3].Outcome, TFolderOutcome::Failed);
  EXPECT_EQ(sent[3].Error, u"C:\\D\\DRKANYO.INI に書き込めません");
  EXPECT_EQ(record.Count(TFolderOutcome::Repaired), 1u);
  EXPECT_EQ(record.Count(TFolderOutcome::Failed), 1u);

  // A run that stops sends what still waits before the folder that failed.
  folder(u"E", TFolderOutcome::Repaired);
  record.BeginFolder(u"F", u"C:\\F");
  record.Stop(u"boom");
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[4].Section, u"E");
  EXPECT_EQ(sent[5].Section, u"F");
  EXPECT_EQ(sent[5].Error, u"boom");
}

TEST(TRunRecord, StartForgetsThePreviousRun) {
  TRunRecord record = QuietRunOverThreeFolders();
  record.Start(TRunMode::Check);
  EXPECT_EQ(record.Mode(), TRunMode::Check);
  EXPECT_EQ(record.Result(), TRunResult::Unfinished);
  EXPECT_TRUE(record.Folders().empty());
  EXPECT_TRUE(record.SetupFile().empty());
}

// The codes hold in each mode because no case has folders. The last case does not end the run at
// all, and such an unfinished run has the code of a stopped one.
TEST(ExitCodeOf, FollowsTheRunsResult) {
  const struct {
    void (*end)(TRunRecord&);
    TExitCode code;
  } cases[] = {
      {[](TRunRecord& r) { r.Complete(); }, ExitDone},
      {[](TRunRecord& r) { r.NotInstalled(); }, ExitNotInstalled},
      {[](TRunRecord& r) { r.Stop(u"x"); }, ExitStopped},
      {[](TRunRecord&) {}, ExitStopped},
  };
  for (const auto& c : cases) {
    for (const TRunMode mode : {TRunMode::Quiet, TRunMode::Check, TRunMode::Window}) {
      TRunRecord record;
      record.Start(mode);
      c.end(record);
      EXPECT_EQ(ExitCodeOf(record), c.code);
    }
  }
}

// A check that finds a folder to repair says so in its exit code, whatever else it found; only a
// completed check does.
TEST(ExitCodeOf, ACheckThatFindsAFolderToRepairHasACodeOfItsOwn) {
  const auto check = [](std::initializer_list<TFolderOutcome> outcomes, bool complete) {
    TRunRecord record;
    record.Start(TRunMode::Check);
    for (const TFolderOutcome outcome : outcomes) {
      record.BeginFolder(u"DB", u"C:\\Db");
      record.EndFolder(outcome);
    }
    complete ? record.Complete() : record.Stop(u"x");
    return ExitCodeOf(record);
  };
  using O = TFolderOutcome;
  EXPECT_EQ(check({O::AlreadyRepaired, O::NeedsRepair, O::Skipped}, true), ExitNeedsRepair);
  EXPECT_EQ(check({O::NeedsRepair}, true), ExitNeedsRepair);
  EXPECT_EQ(check({O::AlreadyRepaired, O::Skipped}, true), ExitDone);
  EXPECT_EQ(check({}, true), ExitDone);
  // A folder needs repair, but the check did not reach its end, so the stopped code takes
  // precedence.
  EXPECT_EQ(check({O::NeedsRepair}, false), ExitStopped);
}

// The stamp is the local time with its offset: read back, less the offset, it is the UTC time.
TEST(LogTimeStamp, LocalTimeWithItsOffsetFromUtc) {
  // 86400 is a day past the epoch, so an offset behind UTC does not take the local time before it.
  for (const std::time_t when :
       {std::time_t{0} + 86400, std::time_t{1475281800}, std::time_t{1782000000}}) {
    const std::string stamp = LogTimeStamp(when);
    int y, mo, d, h, mi, s, oh, om;
    char sign;
    ASSERT_EQ(std::sscanf(stamp.c_str(), "%4d-%2d-%2d %2d:%2d:%2d %c%2d:%2d", &y, &mo, &d, &h, &mi,
                          &s, &sign, &oh, &om),
              9)
        << stamp;
    // "%2d" also accepts a single digit, so the length is what requires zero-padded fields: 10
    // characters of date, 8 of time, 6 of offset and 2 blanks make 26.
    ASSERT_EQ(stamp.size(), 26u) << stamp;
    ASSERT_TRUE(sign == '+' || sign == '-') << stamp;
    // Days from the civil date (proleptic Gregorian), then seconds.
    const int yy = y - (mo <= 2);
    const long era = (yy >= 0 ? yy : yy - 399) / 400;
    const long yoe = yy - era * 400;
    const long doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    const long long local = days * 86400LL + h * 3600 + mi * 60 + s;
    // The sign covers hours and minutes alike: -03:30 is -12600.
    const long offset = (sign == '-' ? -1 : 1) * (oh * 3600L + om * 60L);
    EXPECT_EQ(local - offset, static_cast<long long>(when)) << stamp;
  }
}

}  // namespace
