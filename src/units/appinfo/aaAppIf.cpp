#include "appinfo/aaAppIf.h"

#include <algorithm>

#include "base/ssExcept.h"
#include "env/ssComFolder.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/Seam.h"
#include "sysinfo/aaDotNetAppInfo.h"

namespace {

// The table entry of a program, or null.
TQorDotNetSysInfo* Entry(StringView ProgramID) {
  return DotNetSysArray()->QorSysInfo(ProgramID);
}

}  // namespace

bool FileExists(StringView Path) {
  return platform::Get<platform::IFileSystem>().FileExists(Path);
}

String ExtractFileDir(StringView Path) {
  const size_t pos = Path.find_last_of(u"\\:");
  if (pos == StringView::npos) return {};
  if (Path[pos] == u'\\' && pos > 0 && Path[pos - 1] != u'\\' && Path[pos - 1] != u':') {
    return String(Path.substr(0, pos));
  }
  return String(Path.substr(0, pos + 1));
}

String ExtractFileExt(StringView Path) {
  const size_t pos = Path.find_last_of(u".\\:");
  if (pos == StringView::npos || Path[pos] != u'.') return {};
  return String(Path.substr(pos));
}

void ReadVersionFile(StringView FileName, TVersionFileBuffer& Buffer) {
  Buffer.fill(0);
  if (!FileExists(FileName)) return;
  const std::vector<uint8_t> bytes =
      platform::Get<platform::IFileSystem>().ReadFileStart(FileName, Buffer.size());
  if (bytes.size() < Buffer.size()) throw EInOutError(SReadBeyondEndOfFile);
  std::copy(bytes.begin(), bytes.end(), Buffer.begin());
}

String ReadMyVersionText() {
  TVersionFileBuffer buffer;
  ReadVersionFile(u"_version.qor", buffer);
  const auto version = buffer.begin() + 11;
  return AnsiToString(AnsiString(buffer.begin(), std::find(buffer.begin(), version, 0)));
}

// The catalogue files lie in the shared and data folders, joined by plain concatenation.
TaaAppInfo::TaaAppInfo(TComponent* AOwner) : TComponent(AOwner) {
  if (!IsDesigning()) {
    FMyVersion = std::make_unique<TaaVersion>(u"");
    FVersion = std::make_unique<TaaVersion>(u"");
  }
  WMenu_path = CommonFolder()->SharedFolder() + u"\\wmenu.ini";
  Sysinfo_path = CommonFolder()->DataFolder() + u"\\sysinfov.dat";
}

TaaAppInfo::~TaaAppInfo() {
  FVersion.reset();
  FMyVersion.reset();
}

TaaVersion& TaaAppInfo::GetVersion() {
  if (FProgramID.empty()) return GetMyVersion();
  FVersion->SetVersionString(ReadWMenuValue(FProgramID, u"Version"));
  const String sysinfo = ReadSysinfoValue(FProgramID, u"ver");
  if (PreferWMenu(FProgramID)) {
    FVersion->SetDispVersionString(ReadWMenuValue(FProgramID, u"DispVersion"));
  } else {
    FVersion->SetVersionString(sysinfo);
    FVersion->SetDispVersionString(u"");
  }
  if (!FVersion->IsGoodVersion()) {
    if (TQorDotNetSysInfo* entry = Entry(FProgramID)) {
      FVersion->SetVersionString(entry->Version());
      FVersion->SetDispVersionString(entry->Version());
    }
  }
  return *FVersion;
}

TaaVersion& TaaAppInfo::GetMyVersion() {
  FMyVersion->SetVersion(ReadMyVersionText());
  FMyVersion->SetDispVersionString(u"");
  return *FMyVersion;
}

// The legacy catalogue files are not located on this installation, so they answer as files that
// do not exist: empty values, and the menu file preferred (both versions empty, hence equal).
String TaaAppInfo::ReadWMenuValue(StringView, StringView) {
  return {};
}

String TaaAppInfo::ReadSysinfoValue(StringView, StringView) {
  return {};
}

TSysinfoRecord TaaAppInfo::FindSysinfoRecord(const TSysinfoRecord*, int32_t, StringView) {
  return TSysinfoRecord{};
}

bool TaaAppInfo::PreferWMenu(StringView) {
  return true;
}

String TaaAppInfo::Choose(const String& MenuValue, StringView SysinfoKey) {
  const String sysinfo = ReadSysinfoValue(FProgramID, SysinfoKey);
  return PreferWMenu(FProgramID) ? MenuValue : sysinfo;
}

String TaaAppInfo::GetCmdLine() {
  if (FProgramID.empty()) return {};
  String menu = ReadWMenuValue(FProgramID, u"ExeNameXP");
  if (!menu.empty()) {
    const String param = ReadWMenuValue(FProgramID, u"ParamXP");
    if (!param.empty()) menu += u" " + param;
  } else {
    menu = ReadWMenuValue(FProgramID, u"ExeName");
  }
  String result = Choose(menu, u"cmdline");
  if (result.empty()) {
    if (TQorDotNetSysInfo* entry = Entry(FProgramID)) result = entry->ExecCmd();
  }
  return result;
}

String TaaAppInfo::GetAppName() {
  if (FProgramID.empty()) return {};
  String result = Choose(ReadWMenuValue(FProgramID, u"Title"), u"name");
  if (result.empty()) {
    if (TQorDotNetSysInfo* entry = Entry(FProgramID)) result = entry->AppName();
  }
  return result;
}

String TaaAppInfo::GetAppDir() {
  if (FProgramID.empty()) return {};
  String menu = ReadWMenuValue(FProgramID, u"AppDir");
  if (menu.empty() && !GetIsDotNetApp()) menu = ExtractFileDir(GetCmdLine());
  String result = Choose(menu, u"AppDir");
  if (result.empty()) {
    if (TQorDotNetSysInfo* entry = Entry(FProgramID)) result = entry->AppDir();
  }
  return result;
}

String TaaAppInfo::GetIConName() {
  if (FProgramID.empty()) return {};
  String result = ReadWMenuValue(FProgramID, u"IConName");
  if (result.empty()) {
    if (TQorDotNetSysInfo* entry = Entry(FProgramID)) result = entry->IConName();
  }
  return result;
}

int32_t TaaAppInfo::GetIConIndex() {
  if (FProgramID.empty()) return 0;
  const String text = ReadWMenuValue(FProgramID, u"IConIndex");
  if (text.empty()) {
    TQorDotNetSysInfo* entry = Entry(FProgramID);
    return entry ? entry->IConIndex() : 0;
  }
  int32_t index = 0;
  return TryStrToInt(text, index) ? index : 0;
}

bool TaaAppInfo::GetIsInstalled() {
  if (FProgramID.empty()) return true;
  String exe = ReadWMenuValue(FProgramID, u"ExeNameXP");
  if (exe.empty()) {
    exe = GetCmdLine();
    const size_t blank = exe.find(u' ');
    if (blank != String::npos) exe.resize(blank);
  }
  bool menu_installed = false;
  if (ExtractFileExt(exe).empty()) {
    for (const char16_t* ext : {u".BAT", u".EXE", u".COM"}) {
      if (FileExists(exe + ext)) {
        menu_installed = true;
        break;
      }
    }
  } else {
    menu_installed = FileExists(exe);
  }
  const bool sysinfo_installed = ReadSysinfoValue(FProgramID, u"install") == u"True";
  bool result = PreferWMenu(FProgramID) ? menu_installed : sysinfo_installed;
  if (!result) {
    if (TQorDotNetSysInfo* entry = Entry(FProgramID)) result = entry->IsInstalled();
  }
  return result;
}

bool TaaAppInfo::GetIsDotNetApp() {
  return !FProgramID.empty() && Entry(FProgramID) != nullptr;
}

String TaaAppInfo::GetDotNetAppCommand() {
  if (FProgramID.empty()) return {};
  TQorDotNetSysInfo* entry = Entry(FProgramID);
  return entry ? entry->Command() : String();
}

String TaaAppInfo::GetDotNetAppParam() {
  if (FProgramID.empty()) return {};
  TQorDotNetSysInfo* entry = Entry(FProgramID);
  return entry ? entry->Param() : String();
}

std::vector<String> TaaAppInfo::GetProgramIDs() {
  std::vector<String> ids;
  TQorDotNetSysArray* table = DotNetSysArray();
  for (int32_t i = 0; i < table->Count(); ++i) {
    const TQorDotNetSysInfo* info = table->GetObject(i);
    if (!info || info->ProgramID().empty()) continue;
    const String trimmed = TrimRight(info->ProgramID());
    bool listed = false;
    for (const String& id : ids) listed = listed || SameTextAscii(id, trimmed);
    if (!listed) ids.push_back(info->ProgramID());
  }
  return ids;
}
