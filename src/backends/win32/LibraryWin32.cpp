// Dynamic libraries through LoadLibraryW, GetProcAddress and FreeLibrary.
#include <windows.h>

#include <string>

#include "platform/Library.h"

namespace platform {
namespace {

class Win32Library final : public ILibrary {
 public:
  // Windows counts the loads of a library, so each successful Load needs its own Free. A failed
  // one returns zero.
  LibHandle Load(StringView fileName) override {
    const std::wstring name(fileName.begin(), fileName.end());
    return reinterpret_cast<LibHandle>(LoadLibraryW(name.c_str()));
  }

  LibProc GetProc(LibHandle library, const char* procName) override {
    return reinterpret_cast<LibProc>(GetProcAddress(reinterpret_cast<HMODULE>(library), procName));
  }

  void Free(LibHandle library) override { FreeLibrary(reinterpret_cast<HMODULE>(library)); }

  String ExeFileName() override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (length == 0) return {};
      // A path that does not fit is cut off and reported with the full buffer size, so only a
      // smaller length proves it complete. Otherwise the buffer doubles, from 260 to 520 to 1040
      // characters, and the call is repeated.
      if (length < path.size()) return String(path.begin(), path.begin() + length);
      path.resize(path.size() * 2);
    }
  }
};

}  // namespace

ILibrary& ILibrary::Native() {
  // Never destroyed: libraries held by process-wide objects are released at exit through it.
  static ILibrary& instance = *new Win32Library;
  return instance;
}

// The setting holds for the whole process but only for later loads, so this must run before the
// loads it is to cover.
void HardenLibrarySearch() {
  SetDllDirectoryW(L"");
}

}  // namespace platform
