// Dynamic libraries of the Wine prefix: the family's libraries are ELF shared objects under their
// Windows file names, loaded with dlopen through the prefix's path mapping; the system libraries
// that Wine provides itself are built in.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Library.h"
#include "platform/WinError.h"
#include "portable/ErrnoCodes.h"
#include "posix/BuiltinModules.h"
#include "posix/LastError.h"
#include "unixio/SafeWay.h"
#include "unixio/SystemCalls.h"
#include "unixio/UnixFile.h"
#include "wineprefix/PrefixPaths.h"
#include "wineprefix/WineDrives.h"
#include "wineprefix/WinePrefix.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// How Wine names a Unix path that no drive of the prefix holds.
constexpr StringView kUnixPathPrefix = u"\\\\?\\unix\\";

const posix::BuiltinModule* const* BuiltinModules() {
  static const posix::BuiltinModule* const modules[] = {
      &posix::Kernel32Module(), &posix::ShFolderModule(), &posix::Shell32Module(), nullptr};
  return modules;
}

const posix::BuiltinModule* FindBuiltin(StringView fileName) {
  for (const posix::BuiltinModule* const* m = BuiltinModules(); *m; ++m) {
    if (SameTextAscii(fileName, (*m)->fileName)) return *m;
  }
  return nullptr;
}

const posix::BuiltinModule* AsBuiltin(LibHandle library) {
  for (const posix::BuiltinModule* const* m = BuiltinModules(); *m; ++m) {
    if (library == reinterpret_cast<LibHandle>(*m)) return *m;
  }
  return nullptr;
}

bool IsPlainName(StringView name) {
  return name.find_first_of(u"\\/:") == StringView::npos;
}

// The entry of `folder` named `name`, ASCII letters compared without regard to case as Windows
// compares file names. An entry of that name that cannot be looked up (a link that leads
// nowhere) ends the search.
std::optional<fs::path> FindInFolder(const fs::path& folder, StringView name) {
  const fs::path exact = folder / StringToUtf8(name);
  if (posix::IsRegularFile(exact)) return exact;
  const posix::Folder entries(folder);
  if (!entries.Valid()) return std::nullopt;
  while (const dirent* entry = entries.Next()) {
    if (posix::IsDotEntry(entry->d_name) || !SameTextAscii(Utf8ToString(entry->d_name), name)) {
      continue;
    }
    const fs::path found = folder / entry->d_name;
    const auto type = posix::FileType(found);
    if (!type) return std::nullopt;
    if (S_ISREG(*type)) return found;
  }
  return std::nullopt;
}

// The descriptors of the libraries loaded through them, one per load, kept while loaded: the
// name a library was loaded by (/proc/self/fd/<n>) must not come to name another file. Never
// destroyed: process-wide objects release their libraries at exit.
struct HeldLibraries {
  std::mutex lock;
  std::multimap<void*, posix::FileDescriptor> byHandle;
};

HeldLibraries& Held() {
  static HeldLibraries& held = *new HeldLibraries;
  return held;
}

// Root loads no file that another user could have written (it is then as if there were none).
bool RootRefuses(const struct stat& st) {
  return posix::Sys().geteuid() == 0 && !posix::IsTrustedFile(st, posix::TrustedOwners{});
}

// Loads the library in `file` through a descriptor of it, so that what is loaded is the file that
// was looked at: a FIFO or a device there is refused at once, never waited on, and root loads no
// file that another user could have written or put on its way.
LibHandle OpenShared(const fs::path& file) {
  if (!posix::MayUseWay(file)) return 0;
  posix::FileDescriptor fd = posix::OpenFile(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat st {};
  if (!fd.valid() || posix::Sys().fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  if (RootRefuses(st)) return 0;
  void* library =
      dlopen(("/proc/self/fd/" + std::to_string(fd.get())).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return 0;
  HeldLibraries& held = Held();
  const std::lock_guard<std::mutex> lock(held.lock);
  held.byHandle.emplace(library, std::move(fd));
  return reinterpret_cast<LibHandle>(library);
}

// Unloads a library loaded through OpenShared (or by name) and lets go of one of its
// descriptors.
void CloseShared(void* library) {
  dlclose(library);
  HeldLibraries& held = Held();
  const std::lock_guard<std::mutex> lock(held.lock);
  if (const auto found = held.byHandle.find(library); found != held.byHandle.end()) {
    held.byHandle.erase(found);
  }
}

std::optional<fs::path> UnixPathOf(StringView windowsPath);

// Why a library did not load, as an errno: ENOEXEC for a file that is there but is no library
// of this system, ENOENT for none.
int LoadFailure(StringView fileName) {
  const StringView name = fileName.substr(0, fileName.find(u'\0'));
  if (IsPlainName(name)) return ENOENT;
  const auto unix = UnixPathOf(name);
  struct stat st {};
  if (!unix || posix::Sys().stat(unix->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ENOENT;
  return RootRefuses(st) ? ENOENT : ENOEXEC;
}

std::optional<fs::path> UnixPathOf(StringView windowsPath) {
  if (windowsPath.starts_with(kUnixPathPrefix)) {
    std::string unix = "/" + StringToUtf8(windowsPath.substr(kUnixPathPrefix.size()));
    for (char& c : unix) {
      if (c == '\\') c = '/';
    }
    return fs::path(unix);
  }
  return posix::ToUnixPath(windowsPath);
}

class PosixLibrary final : public ILibrary {
 public:
  // LoadLibraryW and GetProcAddress: on failure the thread's last error says why, as on Windows.
  LibHandle Load(StringView fileName) override {
    const LibHandle library = Open(fileName);
    if (library == 0) posix::ThreadLastError() = posix::LibraryLoadErrorCode(LoadFailure(fileName));
    return library;
  }

  LibProc GetProc(LibHandle library, const char* procName) override {
    const LibProc proc = FindProc(library, procName);
    if (!proc) posix::ThreadLastError() = winerror::kProcNotFound;
    return proc;
  }

 private:
  static LibHandle Open(StringView fileName) {
    const StringView name = fileName.substr(0, fileName.find(u'\0'));
    if (name.empty()) return 0;
    if (!IsPlainName(name)) {
      const auto unix = UnixPathOf(name);
      return unix ? OpenShared(*unix) : 0;
    }
    if (const posix::BuiltinModule* builtin = FindBuiltin(name)) {
      return reinterpret_cast<LibHandle>(builtin);
    }
    // The executable's folder, then the dynamic loader's own path; a name without a slash never
    // makes dlopen look in the current folder.
    if (const auto inExeFolder = FindInFolder(posix::ExecutablePath().parent_path(), name)) {
      if (const LibHandle library = OpenShared(*inExeFolder)) return library;
    }
    return reinterpret_cast<LibHandle>(dlopen(StringToUtf8(name).c_str(), RTLD_NOW | RTLD_LOCAL));
  }

  static LibProc FindProc(LibHandle library, const char* procName) {
    if (library == 0 || procName == nullptr) return nullptr;
    if (const posix::BuiltinModule* builtin = AsBuiltin(library)) {
      for (const posix::BuiltinExport& entry : builtin->exports) {
        if (std::string_view(entry.name) == procName) return entry.proc;
      }
      return nullptr;
    }
    return reinterpret_cast<LibProc>(dlsym(reinterpret_cast<void*>(library), procName));
  }

 public:
  void Free(LibHandle library) override {
    if (library == 0 || AsBuiltin(library)) return;
    CloseShared(reinterpret_cast<void*>(library));
  }

  String ExeFileName() override {
    const fs::path exe = posix::ExecutablePath();
    if (exe.empty()) return {};
    String relative;
    const auto drive = posix::DriveHolding(exe);
    for (const fs::path& part : exe.lexically_relative(drive ? drive->root : fs::path("/"))) {
      if (part == ".") continue;
      if (!relative.empty()) relative += u'\\';
      relative += Utf8ToString(part.string());
    }
    if (!drive) return String(kUnixPathPrefix) + relative;
    return String(1, drive->letter) + u":\\" + relative;
  }
};

}  // namespace

ILibrary& ILibrary::Native() {
  // Never destroyed: libraries held by process-wide objects are released at exit through it.
  static ILibrary& instance = *new PosixLibrary;
  return instance;
}

void HardenLibrarySearch() {
  // Nothing to take out: a plain name is never searched in the current folder here.
}

}  // namespace platform
