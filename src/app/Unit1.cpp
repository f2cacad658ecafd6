#include "Unit1.h"

#include <vector>

#include "base/ssExcept.h"
#include "platform/FileSystem.h"
#include "platform/RunLock.h"
#include "platform/Seam.h"
#include "platform/WinError.h"
#include "vcl/IniFiles.h"
#include "vcl/Paths.h"
#include "vcl/WriteCause.h"

namespace {

// The profile functions read a file they cannot open as an empty one, which would end the run as
// a success that repaired nothing: an existing file must open for reading, else its read error
// (naming the file) stops the run; so must a folder that bears the file's name, which no build
// reads as a file. A bare name is looked up by the profile functions in the Windows folder, not
// here.
void CheckReadable(StringView File, StringView Folder) {
  platform::IFileSystem& files = platform::Get<platform::IFileSystem>();
  if (!Folder.empty() && (files.FileExists(File) || files.DirectoryExists(File))) {
    files.ReadFileStart(File, 1);
  }
}

}  // namespace

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner), AppInfo(new TaaAppInfo(this)) {}

void TForm1::btnExecClick(TObject* /*Sender*/) {
  if (FRunning) return;
  FRunning = true;
  struct TRunEnds {
    bool& Running;
    ~TRunEnds() { Running = false; }
  } ends{FRunning};
  LastRun.Start(RunMode);
  try {
    Repair();
  } catch (const Exception& e) {
    LastRun.Stop(e.Message());
    EndRun();
    throw;
  } catch (const std::exception& e) {
    LastRun.Stop(Utf8ToString(e.what()));
    EndRun();
    throw;
  }
  EndRun();
}

void TForm1::EndRun() {
  if (OnRunEnd) OnRunEnd(LastRun);
}

void TForm1::Repair() {
  AppInfo->SetProgramID(Unit1::ProgramID);
  ShowMessage(Unit1::StartMessage);
  if (!AppInfo->IsInstalled()) {
    LastRun.NotInstalled();
    ShowMessage(Unit1::NotInstalledMessage);
    Close();
    return;
  }
  const String appDir = AppInfo->AppDir();
  const String setupFile = PathCombine(appDir, Unit1::SetupIniName);
  LastRun.SetSetupFile(setupFile);
  CheckReadable(setupFile, appDir);
  TIniFile setup(setupFile);
  TNameList sections;
  setup.ReadSections(sections);
  // Another run on this machine reads and writes the same files: runs take turns at them, from
  // the first read to the last write (an error gives the turn back as it leaves), and never hold
  // the turn while a box waits.
  platform::ScopedRunLock turn;
  if (turn.Busy()) throw Exception(Unit1::TurnBusyMessage);
  try {
    for (const StringView section : sections) {
      const String folder = setup.ReadString(section, Unit1::DbFolderKey, u"");
      LastRun.BeginFolder(section, folder);
      // A section without a database folder names nothing to repair; writing the bare file
      // name would put a database settings file into the Windows folder.
      if (folder.empty()) {
        LastRun.EndFolder(TFolderOutcome::Skipped);
        continue;
      }
      const String file = PathCombine(folder, Unit1::DbIniName);
      LastRun.SetFolderFile(file);
      LastRun.EndFolder(RepairFolder(folder, file));
      if (LastRun.Waiting() >= Unit1::FoldersPerCommit) CommitWritten();
    }
  } catch (...) {
    // The folders repaired before the error stay repaired, in their files for all to see; the
    // error shown is the one that stopped the run.
    try {
      CommitWritten();
    } catch (...) {
      // A failure here would hide the error that stopped the run, which names the folder; the
      // record names the files it concerns.
    }
    throw;
  }
  // The repaired files are durable before the run says it is done.
  CommitWritten();
  turn.Release();
  LastRun.Complete();
  ShowMessage(Unit1::DoneMessage);
}

void TForm1::CommitWritten() {
  std::vector<platform::TWriteFailure> failed;
  const bool committed = TIniFile::CommitWrites(failed);
  for (const platform::TWriteFailure& file : failed) {
    LastRun.Unwritten(file.File, WriteErrorMessage(file.File, file.Error));
  }
  LastRun.Written();
  if (!committed) {
    const platform::TWriteFailure first = failed.empty() ? platform::TWriteFailure() : failed[0];
    throw EIniFileException(WriteErrorMessage(first.File, first.Error));
  }
}

TFolderOutcome TForm1::RepairFolder(StringView Folder, StringView File) {
  TIniFile db{String(File)};
  // The window's run writes every folder as it always has; the others leave a repaired file
  // untouched, bytes and modification time.
  if (RunMode != TRunMode::Window &&
      db.ReadString(Unit1::ControlSection, Unit1::RepairKey, u"") == Unit1::RepairValue) {
    return TFolderOutcome::AlreadyRepaired;
  }
  if (RunMode == TRunMode::Check) {
    // A check answers as a quiet run would end: a folder that cannot be reached (a share that is
    // down, a folder that is gone) or a file that may not be written (read-only, denied) is the
    // error the write would meet, with the cause it would give (the folder not found, access
    // denied), and an unreadable file the error its read would meet; never "needs repair", which
    // a logon script would answer with a repair that fails at every logon.
    platform::IFileSystem& files = platform::Get<platform::IFileSystem>();
    if (!files.DirectoryExists(Folder)) {
      throw EIniFileException(WriteErrorMessage(File, platform::winerror::kPathNotFound));
    }
    if (!files.FileWritable(File)) {
      throw EIniFileException(WriteErrorMessage(File, platform::winerror::kAccessDenied));
    }
    CheckReadable(File, Folder);
    return TFolderOutcome::NeedsRepair;
  }
  db.WriteString(Unit1::ControlSection, Unit1::RepairKey, Unit1::RepairValue);
  return TFolderOutcome::Repaired;
}
