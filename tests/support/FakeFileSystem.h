// An in-memory file system for unit tests: a set of files and a set of folders, named by Windows
// paths, and a log of every path asked about.
//
//   FakeFileSystem files;
//   files.AddFile(u"C:\\App\\QORSetup.ini");
//   platform::ScopedService<platform::IFileSystem> guard(files);
//   ... EXPECT_THAT(files.Asked(), ElementsAre(u"C:\\App\\QORSetup.ini"));
//
// Paths compare as Windows compares names: up to their first NUL, "/" as "\", ASCII letters
// without regard to case. Nothing else is normalised (no "." or ".."), so a test sees the path a
// unit builds; the only exception is that a folder answers with or without one trailing "\"
// ("C:\App\" is "C:\App"). Asked() logs every path exactly as given.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <vector>

#include "base/ssText.h"
#include "platform/FileSystem.h"

class FakeFileSystem : public platform::IFileSystem {
 public:
  FakeFileSystem() = default;
  FakeFileSystem(std::initializer_list<StringView> files,
                 std::initializer_list<StringView> folders = {});

  // A file, and the folders that hold it up to its drive's root ("C:\A\b.ini" adds "C:\A" and
  // "C:\").
  void AddFile(StringView path);
  // The same, with the bytes ReadFileStart reads from it.
  void AddFile(StringView path, std::vector<uint8_t> content);
  // A folder alone; its parents are not added.
  void AddDirectory(StringView path);
  // Takes a file or a folder away (what it holds stays).
  void Remove(StringView path);

  bool FileExists(StringView path) override;
  bool DirectoryExists(StringView path) override;
  // False for a file made read-only.
  bool FileWritable(StringView path) override;
  void SetReadOnly(StringView path, bool on = true);
  // The file's bytes, up to `count`; a path that is no file raises EInOutError with the code
  // Windows gives: 5 for a folder, 3 when the folder that should hold it is missing, else 2.
  std::vector<uint8_t> ReadFileStart(StringView path, size_t count) override;

  // Called with the path at every ReadFileStart, before it answers.
  void WhenRead(std::function<void(StringView)> hook) { whenRead_ = std::move(hook); }

  // Every path given to FileExists, DirectoryExists or ReadFileStart, in the order asked,
  // exactly as given.
  const std::vector<String>& Asked() const { return asked_; }
  void ClearAsked() { asked_.clear(); }

 private:
  // The system's error code for a file that cannot be opened, by its folded path.
  const char16_t* OpenErrorCode(const String& key) const;

  std::set<String> files_;
  std::set<String> folders_;
  std::set<String> readOnly_;
  std::map<String, std::vector<uint8_t>> contents_;
  std::vector<String> asked_;
  std::function<void(StringView)> whenRead_;
};
