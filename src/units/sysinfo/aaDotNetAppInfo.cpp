/*
 * Reads the 32-bit view of the uninstall registry into a table with one record for each subkey
 * that has a QORVersionString value. The constructor lists the subkey names, then ReadEntry opens
 * each one in turn through the same registry object and adds what it reads to the array.
 * DotNetSysArray builds the process-wide table on demand, and the pointers that lookups return
 * stay valid only until FreeDotNetSysArray. The records are a snapshot, but IsInstalled asks the
 * file system at each call.
 */
#include "sysinfo/aaDotNetAppInfo.h"

#include <memory>

#include "base/ssExcept.h"
#include "platform/FileSystem.h"
#include "platform/Seam.h"
#include "vcl/Registry.h"

namespace {

constexpr char16_t kUninstallKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\UnInstall";
constexpr char16_t kSetupMarker[] = u"QORSetup.ini";

// Both builds read the 32-bit view, as the shipped 32-bit tool does on 64-bit Windows.
constexpr uint32_t kAccess = platform::KEY_READ_ACCESS | platform::KEY_WOW64_32KEY_FLAG;

std::unique_ptr<TQorDotNetSysArray> gDotNetSysArray;

}  // namespace

String TQorDotNetSysInfo::ExecCmd() const {
  return Format(u"'%s' %s", {FCommand, FParam});
}

bool TQorDotNetSysInfo::IsInstalled() const {
  String path = FAppDir;
  // A separator is added only where the stored path lacks one: "C:\QOR\DR4" and "C:\QOR\DR4\" both
  // give "C:\QOR\DR4\QORSetup.ini".
  if (path.empty() || path.back() != u'\\') path.push_back(u'\\');
  path.append(kSetupMarker);
  return platform::Get<platform::IFileSystem>().FileExists(path);
}

String TQorDotNetSysInfo::InstDrv() const {
  if (FAppDir.size() >= 2 && FAppDir[1] == u':') return FAppDir.substr(0, 2);
  if (FAppDir.size() >= 2 && FAppDir[0] == u'\\' && FAppDir[1] == u'\\') {
    // \\server\share: up to the end of the share name.
    const size_t server_end = FAppDir.find(u'\\', 2);
    if (server_end == String::npos) return FAppDir;
    // For "\\srv\share\app" server_end is 5 and share_end 11, so the first 11 characters,
    // "\\srv\share", are returned.
    const size_t share_end = FAppDir.find(u'\\', server_end + 1);
    return share_end == String::npos ? FAppDir : FAppDir.substr(0, share_end);
  }
  return {};
}

TQorDotNetSysArray::TQorDotNetSysArray() {
  SetIsOwner(true);
  TRegistry reg(kAccess);
  if (!reg.KeyExists(kUninstallKey)) return;
  if (!reg.OpenKeyReadOnly(kUninstallKey)) return;
  const std::vector<String> names = reg.GetKeyNames();
  // The names are already copied, and ReadEntry needs the registry object free to open each subkey
  // by its full path.
  reg.CloseKey();
  for (const String& name : names) ReadEntry(reg, name);
}

void TQorDotNetSysArray::ReadEntry(TRegistry& Reg, const String& Name) {
  if (!Reg.OpenKeyReadOnly(String(kUninstallKey) + u"\\" + Name)) return;
  if (!Reg.ValueExists(u"QORVersionString")) {
    Reg.CloseKey();
    return;
  }
  // Held here until Add takes the raw pointer, so a read that raises on a wrong value type frees
  // the half-filled record.
  auto info = std::make_unique<TQorDotNetSysInfo>();
  info->FProgramID = Name;
  String icon;
  // A missing value is no error: the field keeps its default.
  auto read_string = [&Reg](const char16_t* value, String& field) {
    if (Reg.ValueExists(value)) field = Reg.ReadString(value);
  };
  read_string(u"QORVersionString", info->FVersion);
  read_string(u"DisplayName", info->FAppName);
  read_string(u"InstallDirectory", info->FAppDir);
  read_string(u"Command", info->FCommand);
  read_string(u"Parameter", info->FParam);
  read_string(u"DisplayIcon", icon);
  if (Reg.ValueExists(u"IsHQB")) info->FIsHQB = Reg.ReadInteger(u"IsHQB") != 0;

  if (!icon.empty()) {
    // "app.exe,2" gives the name "app.exe" and index 2; an index that does not convert, as in
    // "app.exe,x", becomes 0.
    const size_t comma = icon.find(u',');
    if (comma == String::npos) {
      info->FIConName = icon;
    } else {
      info->FIConName = icon.substr(0, comma);
      int32_t index = 0;
      info->FIConIndex = TryStrToInt(StringView(icon).substr(comma + 1), index) ? index : 0;
    }
  }
  Add(info.release());
  Reg.CloseKey();
}

TQorDotNetSysInfo* TQorDotNetSysArray::QorSysInfo(StringView ProgramID) {
  for (int32_t i = 0; i < Count(); ++i) {
    TQorDotNetSysInfo* info = GetObject(i);
    if (info && SameTextAscii(info->ProgramID(), ProgramID)) return info;
  }
  return nullptr;
}

TQorDotNetSysInfo* TQorDotNetSysArray::First() {
  return static_cast<TQorDotNetSysInfo*>(TssArray::First());
}

TQorDotNetSysInfo* TQorDotNetSysArray::Last() {
  return static_cast<TQorDotNetSysInfo*>(TssArray::Last());
}

TQorDotNetSysInfo* TQorDotNetSysArray::GetObject(int32_t Index) {
  TObject* item = TssArray::GetObject(Index);
  if (!item) return nullptr;
  auto* info = dynamic_cast<TQorDotNetSysInfo*>(item);
  if (!info) throw EInvalidCast(SInvalidCast);
  return info;
}

void TQorDotNetSysArray::SetObject(int32_t Index, TQorDotNetSysInfo* Value) {
  TssArray::SetObject(Index, Value);
}

TQorDotNetSysArray* DotNetSysArray() {
  // A failed build throws before anything is stored, so the next call tries again.
  if (!gDotNetSysArray) gDotNetSysArray = std::make_unique<TQorDotNetSysArray>();
  return gDotNetSysArray.get();
}

void FreeDotNetSysArray() {
  gDotNetSysArray.reset();
}
