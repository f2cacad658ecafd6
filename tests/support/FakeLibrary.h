// Dynamic libraries for unit tests: libraries that load under given names, with their exports,
// and a count of every load and release.
//
//   FakeLibrary libraries;
//   libraries.Add(u"KERNEL32.DLL", {"IsWow64Process"})
//       .Add(u"C:\\QOR\\Bin\\QOR3FLDR.DLL", {{"QOR_GetBinFolder", ProcAddress(&BinFolder)}});
//   platform::ScopedService<platform::ILibrary> use(libraries);
//   ... code under test ...
//   EXPECT_EQ(libraries.OpenHandles(), 0);  // every library it loaded was released
//
// A library loads only under the name it was added with, ASCII letters compared without regard
// to case and nothing else normalised: a plain name stands for the system's own search finding
// it, a path for that very file. An export added without an address gets one of its own that
// is never to be called (for services whose calls a fake makes). Releasing a library more often
// than it was loaded fails the running test.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/Library.h"

using platform::ProcAddress;

class FakeLibrary final : public platform::ILibrary {
 public:
  using Export = std::pair<const char*, platform::LibProc>;

  FakeLibrary& Add(StringView fileName, std::initializer_list<const char*> exports);
  FakeLibrary& Add(StringView fileName, const std::vector<Export>& exports);
  // The address given to an export; null when there is no such library or export.
  platform::LibProc ProcOf(StringView fileName, const char* procName) const;
  void SetExeFileName(StringView path) { FExeFileName = String(path); }

  // Every name given to Load, in order.
  const std::vector<String>& Asked() const { return FAsked; }
  int LoadedCount() const { return FLoaded; }
  int FreedCount() const { return FFreed; }
  // Loads not released yet.
  int OpenHandles() const { return FLoaded - FFreed; }

  platform::LibHandle Load(StringView fileName) override;
  platform::LibProc GetProc(platform::LibHandle library, const char* procName) override;
  void Free(platform::LibHandle library) override;
  String ExeFileName() override { return FExeFileName; }

 private:
  struct Module {
    String fileName;
    std::vector<std::pair<std::string, platform::LibProc>> exports;
    int references = 0;
  };

  Module& AddModule(StringView fileName);
  const Module* Find(StringView fileName) const;
  Module* FromHandle(platform::LibHandle library);

  std::vector<Module> FModules;
  std::vector<String> FAsked;
  String FExeFileName = u"C:\\App\\DR4Recovery.exe";
  int FLoaded = 0;
  int FFreed = 0;
  uintptr_t FNextAddress = 0x7F0000;
};
