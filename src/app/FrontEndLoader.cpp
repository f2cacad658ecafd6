#include "FrontEndLoader.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

constexpr char ModuleName[] = "DR4RecoveryGtk.so";

bool DisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// The module beside the program, wherever the program was started from.
std::filesystem::path ModulePath() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / ModuleName;
}

// The module, loaded when a display is named and kept loaded to the end of the program (the
// toolkit leaves handlers behind); null when it cannot be.
void* LoadModule() {
  if (!DisplayNamed()) return nullptr;
  void* module = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module)
    std::cerr << "GTK front end not available (" << dlerror() << "); using the terminal\n";
  return module;
}

}  // namespace

bool ShowGtkErrorBox(int& argc, char**& argv, const String& Title, StringView Text) {
  void* module = LoadModule();
  if (!module) return false;
  const auto show =
      reinterpret_cast<decltype(&DR4ShowGtkErrorBox)>(dlsym(module, "DR4ShowGtkErrorBox"));
  return show && show(&argc, &argv, Title.data(), Title.size(), Text.data(), Text.size()) != 0;
}

std::optional<int> RunGtkFrontEnd(int& argc, char**& argv, const String& Title,
                                  const TPrepareForm& Prepare) {
  void* module = LoadModule();
  if (!module) return std::nullopt;
  const auto run =
      reinterpret_cast<decltype(&DR4RunGtkFrontEnd)>(dlsym(module, "DR4RunGtkFrontEnd"));
  if (!run) return std::nullopt;
  const int exitCode = run(&argc, &argv, Title.data(), Title.size(), &Prepare);
  if (exitCode < 0) {
    std::cerr << "the display cannot be opened; using the terminal\n";
    return std::nullopt;
  }
  return exitCode;
}
