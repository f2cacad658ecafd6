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
  virtual LibHandle Load(StringView fileName) = 0;
  // GetProcAddress by ANSI name; null when the library does not export it.
  virtual LibProc GetProc(LibHandle library, const char* procName) = 0;
  // FreeLibrary: one release of one successful Load.
  virtual void Free(LibHandle library) = 0;
  // The full path of the running executable file.
  virtual String ExeFileName() = 0;

  static ILibrary& Native();
};

// Takes the current folder out of the process's library search, so that a library planted where
// the user starts the program is never loaded by plain name. Call before anything is loaded.
void HardenLibrarySearch();

// One library loaded for the length of a call, released on every way out of it.
class ScopedLibrary {
 public:
  explicit ScopedLibrary(StringView fileName) : handle_(Get<ILibrary>().Load(fileName)) {}
  // Takes over a handle that someone else loaded; 0 holds nothing.
  explicit ScopedLibrary(LibHandle loaded) : handle_(loaded) {}
  ~ScopedLibrary() {
    if (handle_ != 0) Get<ILibrary>().Free(handle_);
  }
  ScopedLibrary(const ScopedLibrary&) = delete;
  ScopedLibrary& operator=(const ScopedLibrary&) = delete;

  LibHandle Handle() const { return handle_; }
  // Null when nothing is loaded or the library lacks the export.
  LibProc Proc(const char* procName) const {
    return handle_ != 0 ? Get<ILibrary>().GetProc(handle_, procName) : nullptr;
  }

 private:
  LibHandle handle_;
};

}  // namespace platform
