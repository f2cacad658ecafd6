#include "env/ssComFolder.h"

#include <memory>
#include <new>

#include "base/ssExcept.h"
#include "common/ssStrUtils.h"
#include "drives/ssDriveType.h"
#include "drives/ssFileSystem.h"
#include "env/ssAce.h"
#include "env/ssOSVer.h"
#include "platform/CodePage.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Seam.h"
#include "vcl/Registry.h"

namespace {

constexpr char16_t kFolderLibrary[] = u"QOR3FLDR.DLL";
constexpr char16_t kBrokenLibrary[] = u"共通ＤＬＬの環境が壊れています：";
// KEY_READ in the 64-bit view of the registry.
constexpr uint32_t kRead64BitView = platform::KEY_READ_ACCESS | platform::KEY_WOW64_64KEY_FLAG;

using TFolderFunction = const char* DR4_WINAPI();
using TFolderForFunction = const char* DR4_WINAPI(const char*);

// The process-wide instance, freed when the program ends.
std::unique_ptr<TssCommonFolder> FCommonFolder;

platform::IEnvironment& Environment() {
  return platform::Get<platform::IEnvironment>();
}

String AnsiResult(const char* text) {
  return text ? AnsiToString(text) : String();
}

// The upper-case drive letter of the command interpreter, "C" when none is named.
char16_t GetCommandDrive() {
  String comspec = Environment().GetVariable(u"COMSPEC", 255);
  if (comspec.empty()) comspec = Environment().GetVariable(u"ComSpec", 255);
  if (comspec.empty()) return u'C';
  const char16_t drive = comspec[0];
  return drive >= u'a' && drive <= u'z' ? char16_t(drive - u'a' + u'A') : drive;
}

// Every failure on this road gives empty text; running out of memory is no answer of the road.
String GetKnownX64ProgramFiles() {
  try {
    const platform::UniqueLibrary shell32(u"shell32.dll");
    const platform::LibProc proc = shell32.Proc("SHGetKnownFolderPath");
    String path;
    if (proc &&
        Environment().CallSHGetKnownFolderPath(proc, platform::FOLDERID_PROGRAM_FILES_X64, path)) {
      return path;
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
  }
  return {};
}

String GetRegProgramFilesDir() {
  constexpr char16_t kKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  TRegistry registry(kRead64BitView);
  if (registry.KeyExists(kKey) && registry.OpenKeyReadOnly(kKey) &&
      registry.ValueExists(u"ProgramFilesDir")) {
    return registry.ReadString(u"ProgramFilesDir");
  }
  return {};
}

}  // namespace

bool DirectoryExists(StringView Dir) {
  return platform::Get<platform::IFileSystem>().DirectoryExists(Dir);
}

// A failed construction releases what it loaded, as the destructor does.
TssCommonFolder::TssCommonFolder(StringView RegKey) {
  if (!FisGovernmentEnv) DllHandle = LoadFolderLibrary();
  ReadOverrides(RegKey);
}

TssCommonFolder::~TssCommonFolder() = default;

void TssCommonFolder::ReadOverrides(StringView RegKey) {
  if (RegKey.empty()) return;
  // The family's keys as the 32-bit programs of the family see them.
  TRegistry registry(platform::KEY_READ_ACCESS | platform::KEY_WOW64_32KEY_FLAG);
  if (!registry.OpenKeyReadOnly(RegKey)) return;
  const std::pair<const char16_t*, String*> overrides[] = {
      {u"CompanyRootFolder", &fCompanyRootFolder},
      {u"BinFolder", &fBinFolder},
      {u"DataFolder", &fDataFolder},
      {u"TempFolder", &fTempFolder},
  };
  for (const auto& [name, field] : overrides) {
    if (registry.ValueExists(name)) *field = registry.ReadString(name);
  }
}

// The first attempt that gives a library wins.
platform::UniqueLibrary TssCommonFolder::LoadFolderLibrary() {
  platform::UniqueLibrary library(kFolderLibrary);
  if (!library) {
    library =
        platform::UniqueLibrary(ProgramFilesFolder() + u"\\QOR\\Shared Files\\" + kFolderLibrary);
  }
  if (!library) {
    library = platform::UniqueLibrary(String(1, GetCommandDrive()) + u":\\QOR\\" + kFolderLibrary);
  }
  return library;
}

platform::LibProc TssCommonFolder::FolderLibraryProc(const char* FuncName) const {
  const platform::LibProc proc = DllHandle.Proc(FuncName);
  if (!proc) throw Exception(kBrokenLibrary + AnsiToString(FuncName));
  return proc;
}

String TssCommonFolder::GetFolderFromDll(const char* FuncName) {
  if (!DllHandle) return {};
  return AnsiResult(platform::As<TFolderFunction>(FolderLibraryProc(FuncName))());
}

String TssCommonFolder::GetAllUsersAppDataFolder(StringView AddPath) {
  if (!DllHandle) return {};
  const auto function =
      platform::As<TFolderForFunction>(FolderLibraryProc("QOR_GetAllUsersAppDataFolder"));
  const AnsiString addPath = StringToAnsi(AddPath);
  return AnsiResult(function(addPath.c_str()));
}

String TssCommonFolder::GetBinFolder() {
  return !fBinFolder.empty() ? fBinFolder : GetFolderFromDll("QOR_GetBinFolder");
}

String TssCommonFolder::GetDataFolder() {
  return !fDataFolder.empty() ? fDataFolder : GetFolderFromDll("QOR_GetDataFolder");
}

String TssCommonFolder::GetTempFolder() {
  return !fTempFolder.empty() ? fTempFolder : GetFolderFromDll("QOR_GetTempFolder");
}

String TssCommonFolder::GetSharedFolder() {
  return GetFolderFromDll("QOR_GetSharedFolder");
}

String TssCommonFolder::GetCompanyRootFolder() {
  return !fCompanyRootFolder.empty() ? fCompanyRootFolder
                                     : GetFolderFromDll("QOR_GetCompanyRootFolder");
}

String TssCommonFolder::GetProgramFilesFolder() {
  return GetSpecialFolder(platform::CSIDL_PROGRAM_FILES_ID);
}

String TssCommonFolder::GetProgramFilesFolderX64() {
  if (!TssOSVer().is64bitOS()) return ProgramFilesFolder();
  String folder = GetKnownX64ProgramFiles();
  if (folder.empty()) folder = Environment().GetVariable(u"ProgramW6432", 260);
  if (folder.empty()) folder = GetRegProgramFilesDir();
  if (folder.empty()) {
    const String systemDrive = Environment().GetVariable(u"SystemDrive", 260);
    if (!systemDrive.empty()) folder = systemDrive + u"\\Program Files";
  }
  return folder;
}

String TssCommonFolder::GetSpecialFolder(int32_t CSIDL) {
  const platform::UniqueLibrary shfolder(u"SHFolder.DLL");
  const platform::LibProc proc = shfolder.Proc("SHGetFolderPathW");
  String path;
  if (!proc || Environment().CallSHGetFolderPath(proc, CSIDL, path) < 0) return {};
  return path;
}

String TssCommonFolder::GetDllMyDocumentsFolder() {
  return GetFolderFromDll("QOR_GetMyDocumentsFolder");
}

String TssCommonFolder::GetMyDocumentsFolder() {
  String folder = GetDllMyDocumentsFolder();
  if (folder.empty()) return AnsiToString("C:\\");
  // The root of the drive the folder names.
  if (!DirectoryExists(folder)) return folder.substr(0, 1) + AnsiToString(MBCSCopy("C:\\", 2, 2));
  return folder;
}

void TssCommonFolder::SetBinFolder(StringView s) {
  fBinFolder = String(s);
}

void TssCommonFolder::SetDataFolder(StringView s) {
  fDataFolder = String(s);
}

void TssCommonFolder::SetObject(TssCommonFolder* arg) {
  // The instance it replaces is left to whoever holds it, never freed here.
  static_cast<void>(FCommonFolder.release());
  FCommonFolder.reset(arg);
}

TssCommonFolder* CommonFolder() {
  if (!FCommonFolder) FCommonFolder = std::make_unique<TssCommonFolder>(u"");
  return FCommonFolder.get();
}

void FreeCommonFolder() {
  FCommonFolder.reset();
}

bool TssCommonFolder::MakeFolder(StringView s) {
  return ForceDirectories(s) && AddAce(s);
}

bool TssCommonFolder::MakeCompanyRootFolder(StringView sDrv) {
  const String root = CompanyRootFolder();
  if (root.empty()) return false;
  String path = root;
  if (!sDrv.empty()) {
    // The drive letter replaced on the root's ANSI form, so that a double-byte first character
    // is never cut in half.
    const AnsiString ansiRoot = StringToAnsi(root);
    path = String(1, sDrv.front()) +
           AnsiToString(MBCSCopy(ansiRoot, 2, static_cast<int32_t>(ansiRoot.size())));
  }
  if (DirectoryExists(path)) return false;
  // A folder that could not be created is no success, whatever granting rights on its path
  // would answer; as in MakeFolder, nothing is granted then.
  if (!ForceDirectories(path)) return false;
  if (!TssFileSystem(path.front()).IsNTFS()) return true;
  const TssOSVer os;
  const TssDriveType drive(path.front());
  if (os.isAboveWinXP() || (os.isWinNT() && !drive.IsFixed())) return AddAce(path);
  return true;
}
