// Files of the backend tests: the test program's own path, the stand-in folder library the build
// made, file copies for a scope and files written whole.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

namespace testsupport {

namespace fs = std::filesystem;

// The running test program.
inline fs::path ProgramPath() {
#ifdef _WIN32
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("GetModuleFileNameW failed");
  return fs::path(std::wstring(path, length));
#else
  return fs::read_symlink("/proc/self/exe");
#endif
}

#ifndef _WIN32
// Whether this process has the file `path` names open (as a file server's client that refuses to
// rename or remove an open file sees it). Read with the real calls.
inline bool OpenHere(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  const std::string file(resolved);
  ::free(resolved);
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    char target[4096];
    const ssize_t length = ::readlink(entry.path().c_str(), target, sizeof target);
    if (length > 0 && std::string_view(target, static_cast<size_t>(length)) == file) return true;
  }
  return false;
}
#endif

// The stand-in folder library as the build leaves it, beside the programs' folder; the variant
// lacking "QOR_GetTempFolder" when asked for.
inline fs::path StandInFolderLibrary(bool lackingTempFolder = false) {
  const fs::path familylibs = ProgramPath().parent_path().parent_path() / "familylibs";
  return (lackingTempFolder ? familylibs / "lacking-temp" : familylibs) / "QOR3FLDR.DLL";
}

// The whole file's bytes; empty when it cannot be read.
inline std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& file, std::string_view content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// A copy of `source` at `target` for the scope, folders made as needed; the folders it made are
// removed again when empty. A library loaded from the copy must be released before the scope
// ends: Windows keeps a loaded file.
class ScopedCopy {
 public:
  ScopedCopy(const fs::path& source, const fs::path& target) : target_(target) {
    for (fs::path folder = target.parent_path(); !fs::exists(folder);
         folder = folder.parent_path()) {
      made_ = folder;
    }
    fs::create_directories(target.parent_path());
    fs::remove(target);
    fs::copy_file(source, target);
  }
  ~ScopedCopy() {
    std::error_code ec;
    fs::remove(target_, ec);
    if (!made_.empty()) {
      for (fs::path folder = target_.parent_path(); fs::is_empty(folder, ec);
           folder = folder.parent_path()) {
        fs::remove(folder, ec);
        if (folder == made_) break;
      }
    }
  }
  ScopedCopy(const ScopedCopy&) = delete;
  ScopedCopy& operator=(const ScopedCopy&) = delete;

 private:
  fs::path target_;
  fs::path made_;  // the outermost folder this copy made, if any
};

}  // namespace testsupport
