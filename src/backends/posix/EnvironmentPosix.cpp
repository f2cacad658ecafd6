// Environment variables and shell folders as Wine gives them to a 32-bit program in the prefix:
// the system variables of the prefix's registry ("Session Manager\Environment", "%name%"
// references expanded), the variables Wine sets itself (SystemRoot, SystemDrive, windir, and the
// Program Files variables of a program on a 64-bit system), and the Program Files and Windows
// folders of its registry. "SHFolder.DLL" and "shell32.dll" are built in.
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/ssExcept.h"
#include "platform/Environment.h"
#include "platform/WinError.h"
#include "posix/BuiltinModules.h"
#include "posix/PrefixRegistry.h"
#include "wineprefix/PrefixArch.h"

namespace platform {
namespace {

constexpr char16_t kCurrentVersion[] = u"Software\\Microsoft\\Windows\\CurrentVersion";
constexpr char16_t kSessionEnvironment[] =
    u"System\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr int32_t kInvalidArgument = winerror::HresultFromWin32(winerror::kInvalidParameter);
constexpr int32_t kNotFound = winerror::HresultFromWin32(winerror::kFileNotFound);
constexpr size_t kFolderBufferSize = 261;
// References inside references are expanded this deep, so that a loop ends.
constexpr int kExpansionDepth = 8;

// A folder of the Windows Program Files family as a 32-bit program sees it: its own value in the
// 32-bit view, else the "(x86)" value that a 64-bit system keeps for 32-bit programs, else the
// native value.
String ThirtyTwoBitFolder(StringView name) {
  String folder = posix::PrefixText(kCurrentVersion, name, KEY_WOW64_32KEY_FLAG);
  if (folder.empty()) folder = posix::PrefixText(kCurrentVersion, String(name) + u" (x86)");
  if (folder.empty()) folder = posix::PrefixText(kCurrentVersion, name);
  return folder;
}

// The native (64-bit) Program Files folder; empty on a 32-bit system.
String SixtyFourBitProgramFiles() {
  return posix::PrefixIsWin64() ? posix::PrefixText(kCurrentVersion, u"ProgramFilesDir") : String();
}

String SystemRoot() {
  String root =
      posix::PrefixText(u"Software\\Microsoft\\Windows NT\\CurrentVersion", u"SystemRoot");
  return root.empty() ? String(u"C:\\windows") : root;
}

std::optional<String> Variable(StringView name, int depth);

// "%name%" replaced by the variable's value where it has one; other text stays as it is.
String Expand(StringView text, int depth) {
  String expanded;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find(u'%', pos);
    const size_t close = open == StringView::npos ? open : text.find(u'%', open + 1);
    if (close == StringView::npos) break;
    expanded += text.substr(pos, open - pos);
    const auto value =
        depth > 0 ? Variable(text.substr(open + 1, close - open - 1), depth - 1) : std::nullopt;
    if (value) {
      expanded += *value;
      pos = close + 1;
    } else {
      expanded += u'%';
      pos = open + 1;
    }
  }
  expanded += text.substr(pos);
  return expanded;
}

std::optional<String> RegistryVariable(StringView name, int depth) {
  const auto value = posix::PrefixKey(kSessionEnvironment).Text(name);
  if (!value) return std::nullopt;
  return Expand(*value, depth);
}

// What Wine sets for a 32-bit program after the registry's variables, so these win.
std::optional<String> ProgramFilesVariable(StringView name) {
  if (SameTextAscii(name, u"ProgramFiles")) return ThirtyTwoBitFolder(u"ProgramFilesDir");
  if (SameTextAscii(name, u"CommonProgramFiles")) return ThirtyTwoBitFolder(u"CommonFilesDir");
  if (!posix::PrefixIsWin64()) return std::nullopt;
  if (SameTextAscii(name, u"ProgramW6432"))
    return posix::PrefixText(kCurrentVersion, u"ProgramFilesDir");
  if (SameTextAscii(name, u"ProgramFiles(x86)")) {
    return posix::PrefixText(kCurrentVersion, u"ProgramFilesDir (x86)");
  }
  if (SameTextAscii(name, u"CommonProgramW6432")) {
    return posix::PrefixText(kCurrentVersion, u"CommonFilesDir");
  }
  return std::nullopt;
}

// What Wine sets before the registry's variables, so these give way to them.
std::optional<String> SystemVariable(StringView name) {
  if (SameTextAscii(name, u"SystemRoot") || SameTextAscii(name, u"windir")) return SystemRoot();
  if (SameTextAscii(name, u"SystemDrive")) return SystemRoot().substr(0, 2);
  return std::nullopt;
}

std::optional<String> Variable(StringView name, int depth) {
  if (name.empty()) return std::nullopt;
  if (auto value = ProgramFilesVariable(name); value && !value->empty()) return value;
  if (auto value = RegistryVariable(name, depth)) return value;
  return SystemVariable(name);
}

String SystemFolder() {
  return SystemRoot() + (posix::PrefixIsWin64() ? u"\\syswow64" : u"\\system32");
}

// SHGetFolderPathW for the folders the prefix's registry names; other folders are not known.
int32_t SHGetFolderPathBuiltin(void*, int32_t csidl, void*, uint32_t, char16_t* path) {
  String folder;
  switch (csidl & CSIDL_FOLDER_BITS) {
    case CSIDL_WINDOWS_ID:
      folder = SystemRoot();
      break;
    case CSIDL_SYSTEM_ID:
      folder = SystemFolder();
      break;
    case CSIDL_PROGRAM_FILES_ID:
    case CSIDL_PROGRAM_FILESX86_ID:
      folder = ThirtyTwoBitFolder(u"ProgramFilesDir");
      break;
    case CSIDL_PROGRAM_FILES_COMMON_ID:
    case CSIDL_PROGRAM_FILES_COMMONX86_ID:
      folder = ThirtyTwoBitFolder(u"CommonFilesDir");
      break;
    default:
      return kInvalidArgument;
  }
  if (folder.empty() || folder.size() >= kFolderBufferSize) return kNotFound;
  std::memcpy(path, folder.c_str(), (folder.size() + 1) * sizeof(char16_t));
  return 0;
}

constexpr TGUID kProgramFilesX64 = {
    0x6D809377, 0x6AF0, 0x444B, {0x89, 0x57, 0xA3, 0x77, 0x3F, 0x02, 0x20, 0x0E}};

bool SameGuid(const TGUID& a, const TGUID& b) {
  return std::memcmp(&a, &b, sizeof(TGUID)) == 0;
}

// SHGetKnownFolderPath for the 64-bit Program Files folder, which only a 64-bit system has. The
// text is allocated with malloc and released by the caller with free.
int32_t SHGetKnownFolderPathBuiltin(const TGUID* folderId, uint32_t, void*, char16_t** path) {
  *path = nullptr;
  if (!SameGuid(*folderId, kProgramFilesX64)) return kInvalidArgument;
  const String folder = SixtyFourBitProgramFiles();
  if (folder.empty()) return kNotFound;
  *path = static_cast<char16_t*>(std::malloc((folder.size() + 1) * sizeof(char16_t)));
  std::memcpy(*path, folder.c_str(), (folder.size() + 1) * sizeof(char16_t));
  return 0;
}

class PosixEnvironment final : public IEnvironment {
 public:
  String GetVariable(StringView name, uint32_t bufferSize) override {
    const auto value = Variable(name, kExpansionDepth);
    if (!value || value->size() + 1 > bufferSize) return {};
    return *value;
  }

  int32_t CallSHGetFolderPath(LibProc shGetFolderPath, int32_t csidl, String& path) override {
    char16_t buffer[kFolderBufferSize] = {};
    const int32_t result =
        As<decltype(SHGetFolderPathBuiltin)>(shGetFolderPath)(nullptr, csidl, nullptr, 0, buffer);
    if (result >= 0) path = String(buffer);
    return result;
  }

  bool CallSHGetKnownFolderPath(LibProc shGetKnownFolderPath, const TGUID& folderId,
                                String& path) override {
    char16_t* text = nullptr;
    const int32_t result = As<decltype(SHGetKnownFolderPathBuiltin)>(shGetKnownFolderPath)(
        &folderId, 0, nullptr, &text);
    const bool succeeded = result >= 0 && text != nullptr;
    if (succeeded) path = String(text);
    std::free(text);
    return succeeded;
  }
};

}  // namespace

IEnvironment& IEnvironment::Native() {
  static IEnvironment& instance = *new PosixEnvironment;
  return instance;
}

namespace posix {

const BuiltinModule& ShFolderModule() {
  static const BuiltinExport exports[] = {
      {"SHGetFolderPathW", ProcAddress(&SHGetFolderPathBuiltin)},
  };
  static const BuiltinModule module{u"SHFolder.DLL", exports};
  return module;
}

const BuiltinModule& Shell32Module() {
  static const BuiltinExport exports[] = {
      {"SHGetFolderPathW", ProcAddress(&SHGetFolderPathBuiltin)},
      {"SHGetKnownFolderPath", ProcAddress(&SHGetKnownFolderPathBuiltin)},
  };
  static const BuiltinModule module{u"shell32.dll", exports};
  return module;
}

}  // namespace posix
}  // namespace platform
