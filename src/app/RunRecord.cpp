#include "RunRecord.h"

#include <cstdio>
#include <cstdlib>

#include "ControlCharacters.h"

void TRunRecord::SendFoldersTo(TFolderSink Sink) {
  FSink = std::move(Sink);
}

void TRunRecord::Start(TRunMode Mode) {
  TFolderSink sink = std::move(FSink);
  *this = TRunRecord();
  FMode = Mode;
  FSink = std::move(sink);
}

void TRunRecord::SetSetupFile(StringView Path) {
  FSetupFile = String(Path);
}

void TRunRecord::NotInstalled() {
  FResult = TRunResult::NotInstalled;
}

void TRunRecord::BeginFolder(StringView Section, StringView Folder) {
  FOpen = {String(Section), String(Folder), String(), TFolderOutcome::Failed, String()};
  FFolderOpen = true;
}

void TRunRecord::SetFolderFile(StringView Path) {
  if (FFolderOpen) FOpen.File = String(Path);
}

void TRunRecord::EndFolder(TFolderOutcome Outcome) {
  if (!FFolderOpen) return;
  FOpen.Outcome = Outcome;
  EndOpenFolder();
}

void TRunRecord::EndOpenFolder() {
  FFolderOpen = false;
  // The folders after a waiting one wait too, so that the record keeps the run's order.
  if (FOpen.Outcome == TFolderOutcome::Repaired || !FWaiting.empty()) {
    FWaiting.push_back(std::move(FOpen));
  } else {
    Send(FOpen);
  }
}

void TRunRecord::Send(TFolderRecord& Folder) {
  ++FCounts[static_cast<size_t>(Folder.Outcome)];
  if (FSink) {
    FSink(Folder);
  } else {
    FFolders.push_back(std::move(Folder));
  }
}

void TRunRecord::Unwritten(StringView File, StringView Message) {
  for (TFolderRecord& folder : FWaiting) {
    if (folder.Outcome == TFolderOutcome::Repaired && folder.File == File) {
      folder.Outcome = TFolderOutcome::Failed;
      folder.Error = String(Message);
    }
  }
}

void TRunRecord::Written() {
  for (TFolderRecord& folder : FWaiting) Send(folder);
  FWaiting.clear();
}

void TRunRecord::Complete() {
  // A run completes once its writes are in their files.
  Written();
  FResult = TRunResult::Completed;
}

void TRunRecord::Stop(StringView Message) {
  FResult = TRunResult::Stopped;
  FError = String(Message);
  if (!FFolderOpen) {
    Written();
    return;
  }
  FOpen.Outcome = TFolderOutcome::Failed;
  FOpen.Error = FError;
  EndOpenFolder();
  // Whatever still waits goes out as it stands, before the folder that failed; the run settles
  // its writes before it stops.
  Written();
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
std::string Field(StringView Text) {
  return StringToUtf8(BlankControlCharacters(Text));
}

void AppendField(std::string& Text, StringView Field) {
  Text += StringToUtf8(BlankControlCharacters(Field));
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
    TFolderOutcome Outcome;
    const char* Name;
  } OutcomeNames[] = {{TFolderOutcome::Repaired, "repaired"},
                      {TFolderOutcome::NeedsRepair, "need repair"},
                      {TFolderOutcome::AlreadyRepaired, "already repaired"},
                      {TFolderOutcome::Skipped, "skipped"}};
  std::string counts;
  for (const auto& name : OutcomeNames) {
    const size_t count = Record.Count(name.Outcome);
    if (count == 0) continue;
    if (!counts.empty()) counts += ", ";
    counts += std::to_string(count) + ' ' + name.Name;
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

}  // namespace

std::string RecordLead(TRunMode Mode) {
  return std::string(ModeName(Mode)) + '\t';
}

std::string RecordLead(TRunMode Mode, const TRunOrigin& Origin) {
  return Origin.Stamp + '\t' + Field(Origin.Computer) + '\t' + Field(Origin.User) + '\t' +
         RecordLead(Mode);
}

void AppendFolderLine(std::string& Text, std::string_view Lead, const TFolderRecord& Folder) {
  Text += Lead;
  Text += '[';
  AppendField(Text, Folder.Section);
  Text += "]\t";
  Text += OutcomeText(Folder);
  Text += '\t';
  AppendField(Text, Folder.Folder);
  Text += '\t';
  AppendField(Text, Folder.File);
  Text += '\n';
}

void AppendResultLine(std::string& Text, std::string_view Lead, const TRunRecord& Record) {
  Text += Lead;
  Text += "result\t";
  Text += ResultText(Record);
  if (!Record.SetupFile().empty()) {
    Text += '\t';
    AppendField(Text, Record.SetupFile());
  }
  Text += '\n';
}

namespace {

std::string FormatWithLead(const TRunRecord& Record, const std::string& Lead) {
  std::string text;
  for (const TFolderRecord& folder : Record.Folders()) AppendFolderLine(text, Lead, folder);
  AppendResultLine(text, Lead, Record);
  return text;
}

}  // namespace

std::string FormatRunRecord(const TRunRecord& Record) {
  return FormatWithLead(Record, RecordLead(Record.Mode()));
}

std::string FormatRunRecord(const TRunRecord& Record, const TRunOrigin& Origin) {
  return FormatWithLead(Record, RecordLead(Record.Mode(), Origin));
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
