/*
 * Answers questions about one product by weighing two catalogue files against each other and
 * falling back to the registered-system table. For the version, command line, name, folder and
 * installed state, PreferWMenu decides between the menu file and the product's record, and the
 * table entry steps in when the chosen answer is empty, false or no good version. A record lookup
 * reads the whole record file, then walks the fixed drives to give the stored check-file path its
 * drive. The lookup leaves its results in SysinfoCmdLine and SysinfoChkname, so a later one
 * overwrites them. GetProgramIDs resolves records in a similar way without a component, using
 * file-level state of its own.
 */
#include "appinfo/aaAppIf.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/ssExcept.h"
#include "drives/ssDrive.h"
#include "env/ssComFolder.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "platform/Seam.h"
#include "sysinfo/aaDotNetAppInfo.h"

namespace {

// The table entry of a program, or null.
TQorDotNetSysInfo* Entry(StringView ProgramID) {
  return DotNetSysArray()->QorSysInfo(ProgramID);
}

String MenuPath() {
  return CommonFolder()->SharedFolder() + u"\\wmenu.ini";
}

String SysinfoPath() {
  return CommonFolder()->DataFolder() + u"\\sysinfov.dat";
}

// The walk in progress, where the drive handlers reach it to stop it; the searches are therefore
// not reentrant.
TssDriveWalk* ActiveDriveWalk = nullptr;
// The check-file path of the record GetProgramIDs examines.
String ListChkname;

// Walks the fixed drives, A to Z, with the handler and answers whether the handler stopped the
// walk.
bool WalkFixedDrives(const std::function<void(TssDrive& drv)>& handler) {
  TssDriveWalk walk(nullptr);
  walk.SetOnFoundDrive([&handler](TssDrive* drv) { handler(*drv); });
  // Must be set before Execute, because TakeDriveOfCheckFile stops the walk through this pointer.
  ActiveDriveWalk = &walk;
  // The guard resets the pointer on every way out, also when a handler throws, so it does not
  // outlive the walk on this stack frame.
  struct Clear {
    ~Clear() { ActiveDriveWalk = nullptr; }
  } clear;
  walk.Execute();
  return walk.StopFlag();
}

// The file `chkname` on the drive: when it exists, the check-file path takes the drive and the
// walk stops.
void TakeDriveOfCheckFile(const TssDrive& drv, String& chkname) {
  // The stored path is tried behind each drive in turn. `chkname` changes only on a hit, so a walk
  // without one leaves the path as the record gave it.
  String path = drv.DriveString() + chkname;
  if (FileExists(path)) {
    chkname = std::move(path);
    ActiveDriveWalk->Stop();
  }
}

void ListDriveFound(TssDrive& drv) {
  TakeDriveOfCheckFile(drv, ListChkname);
}

// A command line of the catalogue names a drive when its second character is a colon.
bool NamesDrive(StringView CmdLine) {
  return CmdLine.size() >= 2 && CmdLine[1] == u':';
}

// Every item of the list of program IDs, taken as it stands, against an ID.
bool Listed(const std::vector<String>& list, StringView id) {
  return std::any_of(list.begin(), list.end(),
                     [&](const String& item) { return SameTextAscii(item, id); });
}

}  // namespace

bool FileExists(StringView Path) {
  return platform::Get<platform::IFileSystem>().FileExists(Path);
}

String ExtractFileDir(StringView Path) {
  const size_t pos = Path.find_last_of(u"\\:");
  if (pos == StringView::npos) return {};
  // The separator is dropped only behind an ordinary character. After a colon it stays, since
  // "C:\" is the root while "C:" means the current folder of that drive.
  if (Path[pos] == u'\\' && pos > 0 && Path[pos - 1] != u'\\' && Path[pos - 1] != u':') {
    return String(Path.substr(0, pos));
  }
  return String(Path.substr(0, pos + 1));
}

String ExtractFileExt(StringView Path) {
  // One search for all three marks finds whichever comes last. In "C:\A.B\C" that is the backslash
  // at index 6, not the full stop at index 4, so the path has no extension.
  const size_t pos = Path.find_last_of(u".\\:");
  if (pos == StringView::npos || Path[pos] != u'.') return {};
  return String(Path.substr(pos));
}

bool FileExistsWithProgramExt(StringView Path) {
  // A path that ends where a file name would begin (an empty command line, alone or joined to
  // the check file's folder) names no program; probing it would take a stray file named only
  // ".EXE" for one, and the folder it lies in for the product's.
  if (Path.empty() || Path.back() == u'\\' || Path.back() == u'/' || Path.back() == u':') {
    return false;
  }
  const String path(Path);
  for (const char16_t* ext : {u".BAT", u".EXE", u".COM"}) {
    if (FileExists(path + ext)) return true;
  }
  return false;
}

int32_t SysinfoRecordsFromBytes(const uint8_t* Bytes, size_t Size, TSysinfoRecord* Buffer,
                                int32_t Capacity) {
  // All of Capacity is zeroed, even beyond the 180 records that can be filled, so entries that are
  // not read show empty fields. A negative Capacity counts as 0.
  std::memset(Buffer, 0, sizeof(TSysinfoRecord) * static_cast<size_t>(std::max(Capacity, 0)));
  const size_t limit = static_cast<size_t>(std::clamp(Capacity, 0, SysinfoRecordCapacity));
  // The division drops a partial record at the end: 500 bytes hold 3 records of 160, and the last
  // 20 bytes are ignored.
  const size_t count = std::min(Size / sizeof(TSysinfoRecord), limit);
  // The test keeps memcpy away from a null Bytes, which ReadSysinfoRecords passes for its empty
  // call.
  if (count > 0) std::memcpy(Buffer, Bytes, count * sizeof(TSysinfoRecord));
  return static_cast<int32_t>(count);
}

void ReadSysinfoRecords(TSysinfoRecord* Buffer, int32_t Capacity, int32_t& Count,
                        StringView FileName) {
  // The call without bytes zeroes the buffer and sets Count to 0 up front, so both hold on the
  // early return and also when the read below throws.
  Count = SysinfoRecordsFromBytes(nullptr, 0, Buffer, Capacity);
  if (!FileExists(FileName)) return;
  const std::vector<uint8_t> bytes = platform::Get<platform::IFileSystem>().ReadFileStart(
      FileName, sizeof(TSysinfoRecord) * SysinfoRecordCapacity);
  Count = SysinfoRecordsFromBytes(bytes.data(), bytes.size(), Buffer, Capacity);
}

String SysinfoField(const char* Field, size_t Size) {
  // The length is bounded by the field because a completely filled one, such as an id of ten
  // characters, has no NUL of its own.
  return AnsiToString(std::string_view(Field, strnlen(Field, Size)));
}

String StripPrefixMarks(StringView CmdLine) {
  // "+\QOR\A.EXE" becomes "QOR\A.EXE", while "+*A" becomes "*A", as the second step takes only a
  // backslash. Callers put their own backslash before a relative result.
  if (!CmdLine.empty() && (CmdLine[0] == u'+' || CmdLine[0] == u'*' || CmdLine[0] == u'\\')) {
    CmdLine.remove_prefix(1);
  }
  if (!CmdLine.empty() && CmdLine[0] == u'\\') CmdLine.remove_prefix(1);
  return String(CmdLine);
}

void ReadVersionFile(StringView FileName, TVersionFileBuffer& Buffer) {
  Buffer.fill(0);
  if (!FileExists(FileName)) return;
  const std::vector<uint8_t> bytes =
      platform::Get<platform::IFileSystem>().ReadFileStart(FileName, Buffer.size());
  // Only a missing file leaves the zeros as a valid answer; one with fewer than 22 bytes raises
  // before anything is copied.
  if (bytes.size() < Buffer.size()) throw EInOutError(SReadBeyondEndOfFile);
  std::copy(bytes.begin(), bytes.end(), Buffer.begin());
}

String ReadMyVersionText() {
  TVersionFileBuffer buffer;
  ReadVersionFile(u"_version.qor", buffer);
  // The search for a NUL ends at byte 11. When none comes earlier, it answers that end and all
  // eleven bytes are taken; a zeroed buffer gives empty text.
  const auto version = buffer.begin() + 11;
  return AnsiToString(AnsiString(buffer.begin(), std::find(buffer.begin(), version, 0)));
}

// The catalogue files lie in the shared and data folders, joined by plain concatenation.
TaaAppInfo::TaaAppInfo(TComponent* AOwner) : TComponent(AOwner) {
  // The version objects exist only outside design mode. GetVersion and GetMyVersion dereference
  // them without a test and rely on that.
  if (!IsDesigning()) {
    FMyVersion = std::make_unique<TaaVersion>(u"");
    FVersion = std::make_unique<TaaVersion>(u"");
  }
  WMenu_path = MenuPath();
  Sysinfo_path = SysinfoPath();
}

TaaAppInfo::~TaaAppInfo() {
  FVersion.reset();
  FMyVersion.reset();
}

// FVersion is filled in stages: the menu version first, then the record's version over it when the
// record is newer, and last the table's when neither gave a good one.
TaaVersion& TaaAppInfo::GetVersion() {
  if (FProgramID.empty()) return GetMyVersion();
  FVersion->SetVersionString(ReadWMenuValue(FProgramID, u"Version"));
  const String sysinfo = ReadSysinfoValue(FProgramID, u"ver");
  // Equal versions count for the menu file, whose version is already set, so only its display text
  // is added. The record has no display text, so that branch clears the one from an earlier read.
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
  // The version file holds the compact form, hence SetVersion here and not SetVersionString, which
  // takes the catalogue's texts.
  FMyVersion->SetVersion(ReadMyVersionText());
  FMyVersion->SetDispVersionString(u"");
  return *FMyVersion;
}

String TaaAppInfo::ReadWMenuValue(StringView Section, StringView Key) {
  if (!FileExists(WMenu_path)) return {};
  // A failed read counts as a missing value, so the callers go on to their other sources.
  try {
    return platform::Get<platform::IProfile>().ReadString(WMenu_path, Section, Key, u"");
  } catch (const std::exception&) {
    return {};
  }
}

String TaaAppInfo::ReadSysinfoValue(StringView ProgramID, StringView Key) {
  if (!FileExists(Sysinfo_path)) return {};
  // FindSysinfoRecord touches SysinfoCmdLine only for a record with the wanted ID. Without this
  // line, a program that has no record would leave the previous program's command line in the
  // field.
  SysinfoCmdLine.clear();
  std::vector<TSysinfoRecord> records(SysinfoRecordCapacity);
  int32_t count = 0;
  ReadSysinfoRecords(records.data(), SysinfoRecordCapacity, count, Sysinfo_path);
  const TSysinfoRecord found = FindSysinfoRecord(records.data(), count, ProgramID);
  // An empty id is the sign of the all-zero record that FindSysinfoRecord answers when nothing
  // fits. Only "install" has a text for that case.
  if (SysinfoField(found.id).empty()) return Key == u"install" ? u"False" : u"";
  if (Key == u"ver") return SysinfoField(found.ver);
  if (Key == u"chkname") return TrimRight(SysinfoField(found.chkname));
  // "cmdline" and "AppDir" use the resolved command line, not the raw field, which may lack its
  // drive and still carry prefix marks.
  if (Key == u"cmdline") return SysinfoCmdLine;
  if (Key == u"name") return TrimRight(SysinfoField(found.name));
  if (Key == u"AppDir") return ExtractFileDir(SysinfoCmdLine);
  if (Key == u"install") return u"True";
  return {};
}

TSysinfoRecord TaaAppInfo::FindSysinfoRecord(const TSysinfoRecord* Records, int32_t Count,
                                             StringView ProgramID) {
  const String wanted = TrimRight(ProgramID);
  // A record with the right ID whose files are not found does not end the search; a later record
  // with the same ID may still fit.
  for (int32_t i = 0; i < Count; ++i) {
    const TSysinfoRecord& record = Records[i];
    if (!SameTextAscii(TrimRight(SysinfoField(record.id)), wanted)) continue;
    const String cmdline = StripPrefixMarks(TrimRight(SysinfoField(record.cmdline)));
    SysinfoCmdLine.clear();
    // Set before the walk, because the handler probes this path on each drive and writes the full
    // path back into it.
    SysinfoChkname = TrimRight(SysinfoField(record.chkname));
    const auto handler = [this](TssDrive& drv) { ChknameDriveFound(drv); };
    // A command line with a drive is used as it is, and the walk serves only the check file.
    // Otherwise the check file's folder supplies the rest: with "D:\QOR\A.CHK" found, "RUN.EXE"
    // becomes "D:\QOR\RUN.EXE". If no drive has the check file, the command line stays empty.
    if (NamesDrive(cmdline)) {
      SysinfoCmdLine = cmdline;
      WalkFixedDrives(handler);
    } else if (WalkFixedDrives(handler)) {
      // Relative to the folder of the check file, which now carries its drive.
      SysinfoCmdLine = ExtractFileDir(SysinfoChkname) + u"\\" + cmdline;
    }
    // Both files must exist. A command line without an extension is tried with the program
    // extensions first and then as it stands; one with an extension is tried only as it stands.
    if (FileExists(SysinfoChkname) &&
        ((ExtractFileExt(SysinfoCmdLine).empty() && FileExistsWithProgramExt(SysinfoCmdLine)) ||
         FileExists(SysinfoCmdLine))) {
      return record;
    }
    SysinfoCmdLine.clear();
  }
  return TSysinfoRecord{};
}

void TaaAppInfo::ChknameDriveFound(TssDrive& drv) {
  TakeDriveOfCheckFile(drv, SysinfoChkname);
}

bool TaaAppInfo::PreferWMenu(StringView ProgramID) {
  // Both versions are read afresh, and the record lookup behind the second rewrites SysinfoCmdLine
  // and SysinfoChkname as a side effect.
  const auto menu = TaaVersion::CreateFromVersionString(ReadWMenuValue(ProgramID, u"Version"));
  const auto sysinfo = TaaVersion::CreateFromVersionString(ReadSysinfoValue(ProgramID, u"ver"));
  return menu->Compare(*sysinfo) >= 0;
}

// The choice is between sources, not between values: when the menu file is preferred, an empty
// MenuValue is the answer even if the record has one. The callers then turn to the table entry.
String TaaAppInfo::Choose(const String& MenuValue, StringView SysinfoKey) {
  const String sysinfo = ReadSysinfoValue(FProgramID, SysinfoKey);
  return PreferWMenu(FProgramID) ? MenuValue : sysinfo;
}

String TaaAppInfo::GetCmdLine() {
  if (FProgramID.empty()) return {};
  // ExeNameXP wins over ExeName and is the only one joined with parameters: "A.EXE" and "/x" give
  // "A.EXE /x".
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
  // Without a menu entry the folder comes from the command line, but only for a program outside
  // the table. For one in the table the value stays empty, so that the entry's own folder can be
  // used below.
  if (menu.empty() && !GetIsDotNetApp()) menu = ExtractFileDir(GetCmdLine());
  String result = Choose(menu, u"AppDir");
  if (result.empty()) {
    if (TQorDotNetSysInfo* entry = Entry(FProgramID)) result = entry->AppDir();
  }
  return result;
}

String TaaAppInfo::GetIConName() {
  if (FProgramID.empty()) return {};
  // The records have no icon fields, so no versions are compared: the menu file answers first,
  // then the table.
  String result = ReadWMenuValue(FProgramID, u"IConName");
  if (result.empty()) {
    if (TQorDotNetSysInfo* entry = Entry(FProgramID)) result = entry->IConName();
  }
  return result;
}

int32_t TaaAppInfo::GetIConIndex() {
  if (FProgramID.empty()) return 0;
  const String text = ReadWMenuValue(FProgramID, u"IConIndex");
  // Only a missing value asks the table. A text that is not a number gives 0 without asking it.
  if (text.empty()) {
    TQorDotNetSysInfo* entry = Entry(FProgramID);
    return entry ? entry->IConIndex() : 0;
  }
  int32_t index = 0;
  return TryStrToInt(text, index) ? index : 0;
}

bool TaaAppInfo::GetIsInstalled() {
  // Without a program ID the answer is true, whereas GetIsDotNetApp answers false.
  if (FProgramID.empty()) return true;
  // ExeNameXP is tested whole, since its parameters are kept apart in ParamXP. Only the command
  // line that replaces it is cut at the first blank.
  String exe = ReadWMenuValue(FProgramID, u"ExeNameXP");
  if (exe.empty()) {
    exe = GetCmdLine();
    const size_t blank = exe.find(u' ');
    if (blank != String::npos) exe.resize(blank);
  }
  const bool menu_installed =
      ExtractFileExt(exe).empty() ? FileExistsWithProgramExt(exe) : FileExists(exe);
  const bool sysinfo_installed = ReadSysinfoValue(FProgramID, u"install") == u"True";
  bool result = PreferWMenu(FProgramID) ? menu_installed : sysinfo_installed;
  // The table can turn false into true but never the reverse; it is not asked once the preferred
  // source reports the program as installed.
  if (!result) {
    if (TQorDotNetSysInfo* entry = Entry(FProgramID)) result = entry->IsInstalled();
  }
  return result;
}

bool TaaAppInfo::GetIsDotNetApp() {
  return !FProgramID.empty() && Entry(FProgramID) != nullptr;
}

// The command and its parameter come from the table alone; a program without an entry gets empty
// text for both.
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

// Three passes over the sources build one list. An ID that an earlier pass has added is skipped
// later, so the order of the passes decides which spelling is kept.
std::vector<String> TaaAppInfo::GetProgramIDs() {
  std::vector<String> ids;

  // The menu file's programs: its sections with a title.
  const String menu = MenuPath();
  if (FileExists(menu)) {
    platform::IProfile& profile = platform::Get<platform::IProfile>();
    TNameList sections;
    // A menu file that cannot be read yields no sections, and the other two sources still
    // contribute.
    try {
      sections = profile.SectionNames(menu);
    } catch (const std::exception&) {
      sections = TNameList();
    }
    for (const StringView section : sections) {
      String title;
      // The guard is inside the loop, so a title that fails to read costs only its own section.
      try {
        title = profile.ReadString(menu, section, u"Title", u"");
      } catch (const std::exception&) {
        title.clear();
      }
      if (!title.empty() && !Listed(ids, section)) ids.emplace_back(section);
    }
  }

  // The system-information file's programs whose program and check files exist.
  const String sysinfo = SysinfoPath();
  if (FileExists(sysinfo)) {
    std::vector<TSysinfoRecord> records(SysinfoRecordCapacity);
    int32_t count = 0;
    ReadSysinfoRecords(records.data(), SysinfoRecordCapacity, count, sysinfo);
    for (int32_t i = 0; i < count; ++i) {
      const TSysinfoRecord& record = records[static_cast<size_t>(i)];
      const String cmdline = StripPrefixMarks(TrimRight(SysinfoField(record.cmdline)));
      // Set anew for each record, because ListDriveFound receives only the drive and a hit
      // replaces this path with the full one.
      ListChkname = TrimRight(SysinfoField(record.chkname));
      String command;
      if (NamesDrive(cmdline)) {
        command = cmdline;
        WalkFixedDrives(ListDriveFound);
      } else if (WalkFixedDrives(ListDriveFound)) {
        command = ExtractFileDir(ListChkname) + u"\\" + cmdline;
      }
      // The command is still empty when it names no drive and the walk found no check file. It is
      // probed exactly as built, without trying the program extensions.
      if (!FileExists(command) || !FileExists(ListChkname)) continue;
      const String id = SysinfoField(record.id);
      if (!id.empty() && !Listed(ids, TrimRight(id))) ids.push_back(id);
    }
  }

  // The registered systems.
  TQorDotNetSysArray* table = DotNetSysArray();
  for (int32_t i = 0; i < table->Count(); ++i) {
    const TQorDotNetSysInfo* info = table->GetObject(i);
    // Null positions and entries without an ID are passed over.
    if (!info || info->ProgramID().empty()) continue;
    if (!Listed(ids, TrimRight(info->ProgramID()))) ids.push_back(info->ProgramID());
  }
  return ids;
}
