// The system libraries that Wine provides itself: loaded by plain name, they answer from the
// prefix instead of from a file.
#pragma once

#include <cstdint>
#include <span>

#include "base/ssText.h"
#include "platform/Library.h"
#include "platform/Seam.h"

namespace platform::posix {

struct BuiltinExport {
  const char* name;
  LibProc proc;
};

struct BuiltinModule {
  const char16_t* fileName;
  std::span<const BuiltinExport> exports;
};

// A looked-up function as the type it is called with, and a built-in function as an export.
template <class Function>
Function* As(LibProc proc) {
  return reinterpret_cast<Function*>(proc);
}

template <class Function>
LibProc Export(Function* function) {
  return reinterpret_cast<LibProc>(function);
}

// GetDiskFreeSpaceExW of the prefix's drives, defined with the volume service.
bool GetDiskFreeSpaceExBuiltin(const char16_t* root, uint64_t* freeBytesAvailable,
                               uint64_t* totalBytes, uint64_t* totalFreeBytes);

// Each defined beside the service whose functions it exports.
const BuiltinModule& Kernel32Module();
const BuiltinModule& ShFolderModule();
const BuiltinModule& Shell32Module();

}  // namespace platform::posix
