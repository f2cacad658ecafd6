// What a repair run did, folder by folder: kept by the main window as the run goes, for the
// administrators' log and the unattended runs' output.
#pragma once

#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ssText.h"

// How a run treats the database settings files.
enum class TRunMode {
  Window,  // the window's run: the flag is written into every database folder
  Quiet,   // the flag is written only where it does not already read back "1"
  Check,   // nothing is written; the record tells what a run would change
};

// What became of one section of the installation settings file.
enum class TFolderOutcome {
  Repaired,         // the flag was written
  AlreadyRepaired,  // the flag already read back "1"; nothing was written
  NeedsRepair,      // a check found the flag missing; nothing was written
  Skipped,          // the section names no database folder
  Failed,           // the error that stopped the run arose here
};

struct TFolderRecord {
  String Section;
  String Folder;
  String File;  // the database settings file; empty when none was formed
  TFolderOutcome Outcome = TFolderOutcome::Failed;
  String Error;  // the error's message when the outcome is Failed
  bool operator==(const TFolderRecord&) const = default;
};

enum class TRunResult {
  Unfinished,    // no run yet, or one still going
  NotInstalled,  // the product is not installed; nothing was read or written
  Completed,     // every section was handled
  Stopped,       // an error ended the run
};

class TRunRecord {
 public:
  // Where each folder's record goes once the folder is handled: the record keeps none then, so
  // that a run over a million sections holds no more than one (without one, Folders() keeps
  // them all).
  using TFolderSink = std::function<void(const TFolderRecord&)>;
  void SendFoldersTo(TFolderSink Sink);

  // Forgets the previous run; the sink stays.
  void Start(TRunMode Mode);
  void SetSetupFile(StringView Path);
  void NotInstalled();
  void BeginFolder(StringView Section, StringView Folder);
  void SetFolderFile(StringView Path);
  // A folder ended as Repaired, and every folder after it, waits in the record (in Waiting, not
  // yet sent or counted) until its write is known to be in its file: Written says so of every
  // waiting folder, after Unwritten has made those whose file's write did not land Failed.
  void EndFolder(TFolderOutcome Outcome);
  void Unwritten(StringView File, StringView Message);
  void Written();
  size_t Waiting() const { return FWaiting.size(); }
  // The run handled every section, its writes in their files: what waits is sent.
  void Complete();
  // The run ended on an error: the folder being handled, if any, records it as its outcome, after
  // what still waits (the run settles its writes first).
  void Stop(StringView Message);

  TRunMode Mode() const { return FMode; }
  TRunResult Result() const { return FResult; }
  const String& SetupFile() const { return FSetupFile; }
  // The handled folders, unless they went to a sink.
  const std::vector<TFolderRecord>& Folders() const { return FFolders; }
  // The message of the error that stopped the run.
  const String& Error() const { return FError; }
  size_t Count(TFolderOutcome Outcome) const { return FCounts[static_cast<size_t>(Outcome)]; }

 private:
  void EndOpenFolder();
  void Send(TFolderRecord& Folder);

  TRunMode FMode = TRunMode::Window;
  TRunResult FResult = TRunResult::Unfinished;
  String FSetupFile;
  std::vector<TFolderRecord> FFolders;
  TFolderSink FSink;
  TFolderRecord FOpen;  // the folder being handled
  std::vector<TFolderRecord> FWaiting;
  bool FFolderOpen = false;
  std::array<size_t, static_cast<size_t>(TFolderOutcome::Failed) + 1> FCounts{};
  String FError;
};

// Exit codes of the tool's command line.
enum TExitCode : int {
  ExitDone = 0,          // repaired, or nothing to do
  ExitNotInstalled = 1,  // the product is not installed
  ExitBadArguments = 2,  // the command line is wrong; nothing was done
  ExitStopped = 3,       // the run stopped on an error, or its record could not be written
  ExitNeedsRepair = 4,   // a check found at least one folder that needs the repair
};

TExitCode ExitCodeOf(const TRunRecord& Record);

// When, where and as whom a run ran: what begins each of its lines in a log that many machines
// and users share.
struct TRunOrigin {
  std::string Stamp;  // LogTimeStamp
  String Computer;
  String User;
};

// The record for people, in UTF-8: one line per section of the installation settings file, then
// one line with the run's result. Fields are separated by tabs.
std::string FormatRunRecord(const TRunRecord& Record);
// The same with every line beginning with the origin's stamp, computer and user, a tab after each.
std::string FormatRunRecord(const TRunRecord& Record, const TRunOrigin& Origin);

// The record's lines one by one, for a record whose folders go to a sink: the line of each
// folder as it is handled, then the result line. What begins each line comes first.
std::string RecordLead(TRunMode Mode);
std::string RecordLead(TRunMode Mode, const TRunOrigin& Origin);
void AppendFolderLine(std::string& Text, std::string_view Lead, const TFolderRecord& Folder);
void AppendResultLine(std::string& Text, std::string_view Lead, const TRunRecord& Record);

// The local time as "2016-10-01 09:30:00 +09:00".
std::string LogTimeStamp(std::time_t When);
