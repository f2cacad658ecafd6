// Helpers of the Windows backend tests: a temporary folder of the test's own, environment
// variables and file copies restored at the end of a scope, and the stand-in folder library
// the build made.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/ssText.h"

namespace win32test {

namespace fs = std::filesystem;

inline String ToText(const std::wstring& wide) {
  return String(wide.begin(), wide.end());
}

inline fs::path ExePath() {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("GetModuleFileNameW failed");
  return fs::path(std::wstring(path, length));
}

// The stand-in folder library as the build leaves it, beside the programs' folder; the variant
// lacking "QOR_GetTempFolder" when asked for.
inline fs::path StandInFolderLibrary(bool lackingTempFolder = false) {
  const fs::path familylibs = ExePath().parent_path().parent_path() / "familylibs";
  return (lackingTempFolder ? familylibs / "lacking-temp" : familylibs) / "QOR3FLDR.DLL";
}

// A fresh folder under GetTempPathW, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) throw std::runtime_error("GetTempPathW failed");
    path_ = fs::path(temp) / (L"dr4env-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64()));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& Path() const { return path_; }
  String Text() const { return ToText(path_.wstring()); }

 private:
  fs::path path_;
};

// A copy of `source` at `target` for the scope, folders made as needed; the folders it made are
// removed again when empty. A library loaded from the copy must be released before the scope
// ends, or the copy stays.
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

// Sets or removes an environment variable of the process for the scope.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::optional<std::wstring>& value) : name_(name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size > 0) {
      std::wstring old(size, L'\0');
      old.resize(GetEnvironmentVariableW(name, old.data(), size));
      saved_ = old;
    }
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, saved_ ? saved_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> saved_;
};

}  // namespace win32test
