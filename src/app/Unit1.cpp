#include "Unit1.h"

#include <vector>

#include "vcl/IniFiles.h"
#include "vcl/Paths.h"

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner), AppInfo(new TaaAppInfo(this)) {}

void TForm1::btnExecClick(TObject* /*Sender*/) {
  AppInfo->SetProgramID(Unit1::ProgramID);
  ShowMessage(Unit1::StartMessage);
  if (!AppInfo->IsInstalled()) {
    ShowMessage(Unit1::NotInstalledMessage);
    Close();
    return;
  }
  TIniFile setup(PathCombine(AppInfo->AppDir(), Unit1::SetupIniName));
  std::vector<String> sections;
  setup.ReadSections(sections);
  for (const String& section : sections) {
    const String folder = setup.ReadString(section, Unit1::DbFolderKey, u"");
    // A section without a database folder names nothing to repair; writing the bare file name
    // would put a database settings file into the Windows folder.
    if (folder.empty()) continue;
    TIniFile db(PathCombine(folder, Unit1::DbIniName));
    db.WriteString(Unit1::ControlSection, Unit1::RepairKey, Unit1::RepairValue);
  }
  ShowMessage(Unit1::DoneMessage);
}
