// A Wine prefix of a test's own in a fresh temporary folder, made the current one through
// WINEPREFIX for the test's scope: drive C (dosdevices/c: -> ../drive_c) and a system.reg that
// the test writes.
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

 private:
  fs::path dir_;
  ScopedEnv env_;
};

}  // namespace testprefix
