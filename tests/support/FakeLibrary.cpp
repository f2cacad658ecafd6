/*
 * Simulates loading, export lookup and release over a list of modules, each with its own reference
 * count. Load turns a name into a handle, GetProc and Free turn the handle back into the module,
 * and both fail the running test when that module has no outstanding load. Modules are only ever
 * appended, so a handle keeps naming the same one.
 */
#include "support/FakeLibrary.h"

#include <gtest/gtest.h>

namespace {

// Handles are offsets into the module list, away from 0 so that none reads as "nothing loaded".
constexpr platform::LibHandle kFirstHandle = 0x1000;

}  // namespace

FakeLibrary::Module& FakeLibrary::AddModule(StringView fileName) {
  FModules.push_back(Module{String(fileName), {}, 0});
  // The reference holds only until the next module is added, since growing the vector may move its
  // elements.
  return FModules.back();
}

FakeLibrary& FakeLibrary::Add(StringView fileName, std::initializer_list<const char*> exports) {
  Module& module = AddModule(fileName);
  for (const char* name : exports) {
    // The counter is shared by all modules, so made-up addresses do not repeat: 0x7F0000,
    // 0x7F0010, 0x7F0020.
    module.exports.emplace_back(name, reinterpret_cast<platform::LibProc>(FNextAddress));
    FNextAddress += 0x10;
  }
  return *this;
}

FakeLibrary& FakeLibrary::Add(StringView fileName, const std::vector<Export>& exports) {
  Module& module = AddModule(fileName);
  for (const Export& entry : exports) module.exports.emplace_back(entry.first, entry.second);
  return *this;
}

const FakeLibrary::Module* FakeLibrary::Find(StringView fileName) const {
  for (const Module& module : FModules) {
    if (SameTextAscii(module.fileName, fileName)) return &module;
  }
  return nullptr;
}

FakeLibrary::Module* FakeLibrary::FromHandle(platform::LibHandle library) {
  // With two modules, 0x1000 and 0x1001 are accepted, while 0 and 0x1002 give null.
  if (library < kFirstHandle || library - kFirstHandle >= FModules.size()) return nullptr;
  return &FModules[library - kFirstHandle];
}

platform::LibProc FakeLibrary::ProcOf(StringView fileName, const char* procName) const {
  const Module* module = Find(fileName);
  if (!module) return nullptr;
  for (const auto& [name, proc] : module->exports) {
    if (name == procName) return proc;
  }
  return nullptr;
}

platform::LibHandle FakeLibrary::Load(StringView fileName) {
  // Logged first, so names that fail to load are recorded too.
  FAsked.emplace_back(fileName);
  for (size_t i = 0; i < FModules.size(); ++i) {
    if (SameTextAscii(FModules[i].fileName, fileName)) {
      ++FModules[i].references;
      ++FLoaded;
      return kFirstHandle + i;
    }
  }
  return 0;
}

platform::LibProc FakeLibrary::GetProc(platform::LibHandle library, const char* procName) {
  const Module* module = FromHandle(library);
  if (!module || module->references == 0) {
    ADD_FAILURE() << "export looked up in a library that is not loaded";
    return nullptr;
  }
  return ProcOf(module->fileName, procName);
}

void FakeLibrary::Free(platform::LibHandle library) {
  Module* module = FromHandle(library);
  if (!module || module->references == 0) {
    ADD_FAILURE() << "a library released that is not loaded";
    return;
  }
  --module->references;
  ++FFreed;
}
