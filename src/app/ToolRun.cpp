#include "ToolRun.h"

#include <ctime>
#include <exception>

#include "CommandLine.h"
#include "ControlCharacters.h"
#include "RunRecord.h"
#include "Unit1.h"
#include "platform/FrontEnd.h"
#include "platform/Seam.h"

namespace {

// The front end of a run without window: every message box counts as answered with OK at once;
// errors reach the user through the run's record.
class TSilentFrontEnd final : public platform::IFrontEnd {
 public:
  void ShowMessage(StringView) override {}
  void ShowErrorBox(StringView) override {}
  void CloseMainForm() override {}
};

std::string ErrorText(const std::exception& E) {
  if (const auto* own = dynamic_cast<const Exception*>(&E)) return StringToUtf8(own->Message());
  return E.what();
}

// Appends one run's record; the reason when the log refuses it, else nothing.
std::string AppendRecord(TToolHost& Host, TRunLog& Log, const TRunRecord& Record) {
  try {
    Log.Append(FormatRunRecord(Record, {Host.Now(), Host.ComputerName(), Host.UserName()}));
    return {};
  } catch (const std::exception& e) {
    return ErrorText(e);
  }
}

// The record's lines on standard output as the run goes, a block at a time: a run over a
// million sections neither keeps them nor waits to the end to show them.
class TRecordOutput {
 public:
  TRecordOutput(TToolHost& Host, TRunMode Mode) : FHost(Host), FLead(RecordLead(Mode)) {}
  void Folder(const TFolderRecord& Folder) {
    AppendFolderLine(FText, FLead, Folder);
    if (FText.size() >= BlockBytes) Flush();
  }
  void Result(const TRunRecord& Record) {
    AppendResultLine(FText, FLead, Record);
    Flush();
  }

 private:
  static constexpr size_t BlockBytes = size_t{64} << 10;
  void Flush() {
    FHost.Out(FText);
    FText.clear();
  }
  TToolHost& FHost;
  const std::string FLead;
  std::string FText;
};

int RunWithoutWindow(TRunMode Mode, TRunLog* Log, TToolHost& Host) {
  TSilentFrontEnd silent;
  platform::ScopedService<platform::IFrontEnd> installed(silent);
  TRecordOutput output(Host, Mode);
  TRunRecord record;
  try {
    TForm1 form(nullptr);
    form.RunMode = Mode;
    // A log takes the record in one piece at the end.
    if (!Log) form.LastRun.SendFoldersTo([&output](const TFolderRecord& F) { output.Folder(F); });
    try {
      form.btnExecClick(nullptr);
    } catch (const std::exception&) {
      // The record holds the error that ended the run.
    }
    record = std::move(form.LastRun);
  } catch (const std::exception& e) {
    // The window and its component could not even be created.
    record.Start(Mode);
    record.Stop(Utf8ToString(ErrorText(e)));
  }
  if (!Log) {
    output.Result(record);
  } else if (const std::string error = AppendRecord(Host, *Log, record); !error.empty()) {
    Host.Err(ErrorLine(error));
    return ExitStopped;
  }
  return ExitCodeOf(record);
}

}  // namespace

std::string ErrorLine(std::string_view Message) {
  return "DR4Recovery: " + StringToUtf8(BlankControlCharacters(Utf8ToString(Message))) + '\n';
}

std::string TToolHost::Now() {
  return LogTimeStamp(std::time(nullptr));
}

int RunTool(const std::vector<String>& Args, TToolHost& Host) {
  const TCommandLine line = ParseCommandLine(Args);
  if (!line.Error.empty()) {
    const std::string text =
        ErrorLine(StringToUtf8(line.Error)) + '\n' + StringToUtf8(CommandLineUsage);
    if (line.ErrorForWindow) {
      Host.WindowError(text);
    } else {
      Host.Err(text);
    }
    return ExitBadArguments;
  }
  if (line.Help) {
    Host.Out(StringToUtf8(CommandLineUsage));
    return ExitDone;
  }
  std::unique_ptr<TRunLog> log;
  if (!line.LogFile.empty()) {
    // Opened before anything else: a log that cannot be written stops the tool before it changes
    // anything.
    try {
      log = Host.OpenLog(line.LogFile);
    } catch (const std::exception& e) {
      const std::string text = ErrorLine(ErrorText(e));
      if (line.Mode == TRunMode::Window) {
        Host.WindowError(text);
      } else {
        Host.Err(text);
      }
      return ExitStopped;
    }
  }
  if (line.Mode != TRunMode::Window) return RunWithoutWindow(line.Mode, log.get(), Host);
  return Host.RunWindow([&](TForm1& Form) {
    if (!log) return;
    Form.OnRunEnd = [&Host, &log](const TRunRecord& Record) {
      const std::string error = AppendRecord(Host, *log, Record);
      if (!error.empty()) Application::ShowException(Exception(Utf8ToString(error)));
    };
  });
}
