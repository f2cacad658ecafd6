// Single files and folders made and removed for unit tests, in a FakeFileSystem (so that what is
// made shows up there) on the drives of a FakeVolumes, whose FakeDrive says how creation fails;
// failures go to the fake error state. Logs every entry made and removed.
//
//   FakeErrorState errors;
//   FakeFileSystem files;
//   FakeVolumes volumes(errors);
//   FakeFileEntries entries(volumes, files, errors);
//   volumes.Drive(u'D').createFileError = 19;  // write-protected
//   platform::ScopedService<platform::IFileEntries> use(entries);
//   ... EXPECT_TRUE(entries.createdFiles.empty());
#pragma once

#include <vector>

#include "platform/FileEntries.h"
#include "support/FakeErrorState.h"
#include "support/FakeFileSystem.h"
#include "support/FakeVolumes.h"

class FakeFileEntries final : public platform::IFileEntries {
 public:
  FakeFileEntries(FakeVolumes& volumes, FakeFileSystem& files, FakeErrorState& errors)
      : volumes_(volumes), files_(files), errors_(errors) {}

  // Logs, each path as given.
  std::vector<String> createdDirectories, removedDirectories, createdFiles, deletedFiles;

  bool CreateNewFile(StringView path) override;
  bool EraseFile(StringView path) override;
  bool MakeDirectory(StringView path) override;
  bool EraseDirectory(StringView path) override;

 private:
  FakeVolumes& volumes_;
  FakeFileSystem& files_;
  FakeErrorState& errors_;
};
