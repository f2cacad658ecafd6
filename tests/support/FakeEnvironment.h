// Environment variables and shell folders for unit tests, with a log of what was asked.
//
//   FakeEnvironment environment;
//   environment.SetVariable(u"COMSPEC", u"d:\\windows\\system32\\cmd.exe")
//       .SetFolder(38, u"C:\\Program Files (x86)");
//   platform::ScopedService<platform::IEnvironment> use(environment);
//
// Variable names compare without regard to ASCII case, as on Windows; a name set in two spellings
// (which Windows cannot hold) answers each spelling with its own value, so that a test can tell
// which one a unit asked for. A value answers only when it fits the caller's buffer with its
// terminating NUL. Shell folders not set fail.
#pragma once

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Environment.h"

class FakeEnvironment final : public platform::IEnvironment {
 public:
  FakeEnvironment& SetVariable(StringView name, StringView value);
  // The answer of SHGetFolderPathW for a CSIDL number.
  FakeEnvironment& SetFolder(int32_t csidl, StringView path);
  // The answer of SHGetKnownFolderPath; empty makes the call fail.
  FakeEnvironment& SetKnownFolder(std::optional<String> path);
  FakeEnvironment& ThrowOnKnownFolder();

  struct VariableRequest {
    String name;
    uint32_t bufferSize;
    bool operator==(const VariableRequest&) const = default;
  };
  const std::vector<VariableRequest>& VariablesAsked() const { return FVariablesAsked; }
  // Every CSIDL number asked, with the address called.
  const std::vector<std::pair<int32_t, platform::LibProc>>& FoldersAsked() const {
    return FFoldersAsked;
  }
  // Every known folder asked, with the address called.
  const std::vector<std::pair<platform::TGUID, platform::LibProc>>& KnownFoldersAsked() const {
    return FKnownFoldersAsked;
  }

  String GetVariable(StringView name, uint32_t bufferSize) override;
  int32_t CallSHGetFolderPath(platform::LibProc shGetFolderPath, int32_t csidl,
                              String& path) override;
  bool CallSHGetKnownFolderPath(platform::LibProc shGetKnownFolderPath,
                                const platform::TGUID& folderId, String& path) override;

 private:
  std::map<String, String> FVariables;
  std::map<int32_t, String> FFolders;
  std::optional<String> FKnownFolder;
  bool FThrowOnKnownFolder = false;
  std::vector<VariableRequest> FVariablesAsked;
  std::vector<std::pair<int32_t, platform::LibProc>> FFoldersAsked;
  std::vector<std::pair<platform::TGUID, platform::LibProc>> FKnownFoldersAsked;
};
