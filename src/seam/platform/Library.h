// Dynamic libraries: loading by path or by plain name, export look-up and release, and the path
// of the running executable.
#pragma once

#include <cstdint>

#include "base/ssText.h"
#include "platform/Seam.h"

// The calling convention of the Windows API and of the family's library exports: stdcall on
// 32-bit Windows, the platform's only convention elsewhere.
#if defined(_WIN32) && defined(__i386__)
#define DR4_WINAPI __attribute__((stdcall))
#else
#define DR4_WINAPI
#endif

namespace platform {

// A loaded library; 0 is none.
using LibHandle = std::uintptr_t;
// An exported function's address, cast to its real type before the call; null is none.
using LibProc = void (*)();

class ILibrary {
 public:
  virtual ~ILibrary() = default;
  // LoadLibraryW: a name with a folder part loads that file; a plain name is searched by the
  // system's own rule. 0 when nothing loads.
  [[nodiscard]] virtual LibHandle Load(StringView fileName) = 0;
  // GetProcAddress by ANSI name; null when the library does not export it.
  [[nodiscard]] virtual LibProc GetProc(LibHandle library, const char* procName) = 0;
  // FreeLibrary: one release of one successful Load.
  virtual void Free(LibHandle library) = 0;
  // The full path of the running executable file.
  virtual String ExeFileName() = 0;

  static ILibrary& Native();
};

// Takes the current folder out of the process's library search, so that a library planted where
// the user starts the program is never loaded by plain name. Call before anything is loaded.
void HardenLibrarySearch();

// An exported function as the type it is called with, and a function as an export.
template <class Function>
Function* As(LibProc proc) {
  return reinterpret_cast<Function*>(proc);
}

template <class Function>
LibProc ProcAddress(Function* function) {
  return reinterpret_cast<LibProc>(function);
}

// A loaded library and the service that loaded it, released once when its owner goes.
class UniqueLibrary : public UniqueServiceHandle<ILibrary, LibHandle, &ILibrary::Free> {
 public:
  using UniqueServiceHandle::UniqueServiceHandle;
  // Loads through the active library service; empty when nothing loads.
  explicit UniqueLibrary(StringView fileName)
      : UniqueServiceHandle(platform::Get<ILibrary>(), platform::Get<ILibrary>().Load(fileName)) {}

  // Null when nothing is loaded or the library lacks the export.
  LibProc Proc(const char* procName) const {
    return Get() != 0 ? Owner()->GetProc(Get(), procName) : nullptr;
  }
};

}  // namespace platform
