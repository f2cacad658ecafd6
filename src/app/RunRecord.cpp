#include "RunRecord.h"

#include <cstdio>
#include <cstdlib>

#include "ControlCharacters.h"

void TRunRecord::Start(TRunMode Mode) {
  *this = TRunRecord();
  FMode = Mode;
}

void TRunRecord::SetSetupFile(StringView Path) {
  FSetupFile = String(Path);
}

void TRunRecord::NotInstalled() {
  FResult = TRunResult::NotInstalled;
}

void TRunRecord::BeginFolder(StringView Section, StringView Folder) {
  FFolders.push_back({String(Section), String(Folder), String(), TFolderOutcome::Failed, String()});
  FFolderOpen = true;
}

void TRunRecord::SetFolderFile(StringView Path) {
  if (FFolderOpen) FFolders.back().File = String(Path);
}

void TRunRecord::EndFolder(TFolderOutcome Outcome) {
  if (FFolderOpen) FFolders.back().Outcome = Outcome;
  FFolderOpen = false;
}

void TRunRecord::Complete() {
  FResult = TRunResult::Completed;
}

void TRunRecord::Stop(StringView Message) {
  FResult = TRunResult::Stopped;
  FError = String(Message);
  if (FFolderOpen) {
    FFolders.back().Outcome = TFolderOutcome::Failed;
    FFolders.back().Error = FError;
  }
  FFolderOpen = false;
}

size_t TRunRecord::Count(TFolderOutcome Outcome) const {
  size_t count = 0;
  for (const TFolderRecord& folder : FFolders) count += folder.Outcome == Outcome;
  return count;
}

TExitCode ExitCodeOf(const TRunRecord& Record) {
  switch (Record.Result()) {
    case TRunResult::NotInstalled:
      return ExitNotInstalled;
    case TRunResult::Completed:
      // A detection rule as it stands: "something to do" has a code of its own.
      return Record.Mode() == TRunMode::Check && Record.Count(TFolderOutcome::NeedsRepair) > 0
                 ? ExitNeedsRepair
                 : ExitDone;
    case TRunResult::Unfinished:
    case TRunResult::Stopped:
      break;
  }
  return ExitStopped;
}

namespace {

// A field of a record line: control characters (line breaks, tabs, terminal and bidirectional
// controls) become blanks, so that every folder keeps to one line and every field to its column.
std::string Field(StringView text) {
  return StringToUtf8(BlankControlCharacters(text));
}

const char* ModeName(TRunMode Mode) {
  switch (Mode) {
    case TRunMode::Quiet:
      return "quiet";
    case TRunMode::Check:
      return "check";
    case TRunMode::Window:
      break;
  }
  return "window";
}

std::string OutcomeText(const TFolderRecord& Folder) {
  switch (Folder.Outcome) {
    case TFolderOutcome::Repaired:
      return "repaired (修復しました)";
    case TFolderOutcome::AlreadyRepaired:
      return "already repaired (修復済み)";
    case TFolderOutcome::NeedsRepair:
      return "needs repair (修復が必要)";
    case TFolderOutcome::Skipped:
      return "skipped: no DbFolder (DbFolder がありません)";
    case TFolderOutcome::Failed:
      break;
  }
  return "error (エラー): " + Field(Folder.Error);
}

// "2 repaired, 1 skipped": the outcomes that occurred, in a fixed order.
std::string Counts(const TRunRecord& Record) {
  static constexpr struct {
    TFolderOutcome outcome;
    const char* name;
  } kNames[] = {{TFolderOutcome::Repaired, "repaired"},
                {TFolderOutcome::NeedsRepair, "need repair"},
                {TFolderOutcome::AlreadyRepaired, "already repaired"},
                {TFolderOutcome::Skipped, "skipped"}};
  std::string counts;
  for (const auto& name : kNames) {
    const size_t count = Record.Count(name.outcome);
    if (count == 0) continue;
    if (!counts.empty()) counts += ", ";
    counts += std::to_string(count) + ' ' + name.name;
  }
  return counts.empty() ? "no database folders listed (データベースフォルダの記載がありません)"
                        : counts;
}

std::string ResultText(const TRunRecord& Record) {
  switch (Record.Result()) {
    case TRunResult::NotInstalled:
      return "not installed (ＤＲ４がインストールされていません)";
    case TRunResult::Completed:
      return std::string(Record.Mode() == TRunMode::Check ? "checked (確認しました): "
                                                          : "done (正常に終了しました): ") +
             Counts(Record);
    case TRunResult::Stopped:
      return "stopped (中断しました): " + Field(Record.Error());
    case TRunResult::Unfinished:
      break;
  }
  return "unfinished (未完了)";
}

// The record with every line beginning with `lead`.
std::string FormatWithLead(const TRunRecord& Record, std::string lead) {
  lead += ModeName(Record.Mode());
  lead += '\t';
  std::string text;
  for (const TFolderRecord& folder : Record.Folders()) {
    text += lead + '[' + Field(folder.Section) + "]\t" + OutcomeText(folder) + '\t' +
            Field(folder.Folder) + '\t' + Field(folder.File) + '\n';
  }
  text += lead + "result\t" + ResultText(Record);
  if (!Record.SetupFile().empty()) text += '\t' + Field(Record.SetupFile());
  text += '\n';
  return text;
}

}  // namespace

std::string FormatRunRecord(const TRunRecord& Record) {
  return FormatWithLead(Record, {});
}

std::string FormatRunRecord(const TRunRecord& Record, const TRunOrigin& Origin) {
  return FormatWithLead(
      Record, Origin.Stamp + '\t' + Field(Origin.Computer) + '\t' + Field(Origin.User) + '\t');
}

std::string LogTimeStamp(std::time_t When) {
  std::tm local = *std::localtime(&When);
  std::tm utc = *std::gmtime(&When);
  // The offset from UTC: the local calendar time read back as if it were UTC, less the UTC one.
  utc.tm_isdst = local.tm_isdst;
  const long offset = static_cast<long>(std::difftime(std::mktime(&local), std::mktime(&utc)));
  // Offsets stay within a day; anything else would be a broken time zone, not a time.
  const int minutes = static_cast<int>(std::labs(offset) / 60 % (24L * 60));
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d %c%02d:%02d",
                (local.tm_year + 1900) % 10000, (local.tm_mon + 1) % 100, local.tm_mday % 100,
                local.tm_hour % 100, local.tm_min % 100, local.tm_sec % 100, offset < 0 ? '-' : '+',
                minutes / 60, minutes % 60);
  return stamp;
}
