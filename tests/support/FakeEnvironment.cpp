/*
 * Answers environment and shell-folder queries from maps and flags that a test fills through
 * chained setters. Each query is logged before its outcome is decided, so failed and throwing
 * calls appear in the logs too. The procedure address passed in is only recorded, never called.
 */
#include "support/FakeEnvironment.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int32_t kFailed = static_cast<int32_t>(0x80004005);  // E_FAIL

}  // namespace

FakeEnvironment& FakeEnvironment::SetVariable(StringView name, StringView value) {
  FVariables[String(name)] = String(value);
  return *this;
}

FakeEnvironment& FakeEnvironment::SetFolder(int32_t csidl, StringView path) {
  FFolders[csidl] = String(path);
  return *this;
}

FakeEnvironment& FakeEnvironment::SetKnownFolder(std::optional<String> path) {
  FKnownFolder = std::move(path);
  return *this;
}

FakeEnvironment& FakeEnvironment::ThrowOnKnownFolder() {
  FThrowOnKnownFolder = true;
  return *this;
}

String FakeEnvironment::GetVariable(StringView name, uint32_t bufferSize) {
  FVariablesAsked.push_back({String(name), bufferSize});
  auto found = FVariables.find(String(name));
  // An exact spelling wins; the case-blind search runs only when there is none, taking the first
  // match in map order.
  if (found == FVariables.end()) {
    found = std::find_if(FVariables.begin(), FVariables.end(),
                         [&](const auto& variable) { return SameTextAscii(variable.first, name); });
  }
  // The extra one is the terminating NUL: a value of 7 characters needs a bufferSize of 8, and at
  // 7 the answer is empty, as for an unset variable.
  if (found == FVariables.end() || found->second.size() + 1 > bufferSize) return {};
  return found->second;
}

int32_t FakeEnvironment::CallSHGetFolderPath(platform::LibProc shGetFolderPath, int32_t csidl,
                                             String& path) {
  FFoldersAsked.emplace_back(csidl, shGetFolderPath);
  const auto found = FFolders.find(csidl);
  if (found == FFolders.end()) return kFailed;
  path = found->second;
  return 0;
}

bool FakeEnvironment::CallSHGetKnownFolderPath(platform::LibProc shGetKnownFolderPath,
                                               const platform::TGUID& folderId, String& path) {
  FKnownFoldersAsked.emplace_back(folderId, shGetKnownFolderPath);
  if (FThrowOnKnownFolder) throw std::runtime_error("SHGetKnownFolderPath failed");
  if (!FKnownFolder) return false;
  path = *FKnownFolder;
  return true;
}
