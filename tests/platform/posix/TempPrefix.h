// Helpers of the Linux backend tests: a Wine prefix of a test's own in a fresh temporary folder,
// made the current one through WINEPREFIX for the test's scope (drive C as dosdevices/c: ->
// ../drive_c, and a system.reg that the test writes), environment variables and file copies
// restored at the end of a scope, and the stand-in folder library the build made.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testprefix {

namespace fs = std::filesystem;

// Restores an environment variable when the scope ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = getenv(name)) saved_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

inline fs::path MakeTempDir(const char* stem) {
  std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return fs::canonical(pattern);
}

// The stand-in folder library as the build leaves it, beside the programs' folder; the variant
// lacking "QOR_GetTempFolder" when asked for.
inline fs::path StandInFolderLibrary(bool lackingTempFolder = false) {
  const fs::path familylibs =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "familylibs";
  return (lackingTempFolder ? familylibs / "lacking-temp" : familylibs) / "QOR3FLDR.DLL";
}

// A copy of `source` at `target` for the scope, folders made as needed.
class ScopedCopy {
 public:
  ScopedCopy(const fs::path& source, const fs::path& target) : target_(target) {
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  }
  ~ScopedCopy() {
    std::error_code ec;
    fs::remove(target_, ec);
  }
  ScopedCopy(const ScopedCopy&) = delete;
  ScopedCopy& operator=(const ScopedCopy&) = delete;

 private:
  fs::path target_;
};

inline void WriteFile(const fs::path& file, std::string_view content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

class TempPrefix {
 public:
  TempPrefix() : dir_(MakeTempDir("dr4env")), env_("WINEPREFIX", dir_.string()) {
    fs::create_directories(dir_ / "drive_c");
    AddDrive('c', "../drive_c");
  }
  ~TempPrefix() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  const fs::path& Dir() const { return dir_; }
  fs::path DriveC() const { return dir_ / "drive_c"; }

  void AddDrive(char letter, const fs::path& target) {
    fs::create_directories(dir_ / "dosdevices");
    fs::create_symlink(target, dir_ / "dosdevices" / (std::string(1, letter) + ":"));
  }

  // system.reg with Wine's header for the architecture and the given keys, in Wine's format
  // ("[Key\\Path] 0" lines and "\"name\"=..." values).
  void WriteSystemReg(std::string_view arch, std::string_view keys) {
    WriteFile(dir_ / "system.reg",
              "WINE REGISTRY Version 2\n"
              ";; All keys relative to \\\\Machine\n\n#arch=" +
                  std::string(arch) + "\n\n" + std::string(keys) + "\n");
  }

  // The current user's registry: Wine's own settings among its keys.
  void WriteUserReg(std::string_view keys) {
    WriteFile(dir_ / "user.reg",
              "WINE REGISTRY Version 2\n"
              ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n" +
                  std::string(keys) + "\n");
  }

 private:
  fs::path dir_;
  ScopedEnv env_;
};

}  // namespace testprefix
