/*
 * Keeps files, folders, read-only marks and contents apart, all keyed by folded paths so that
 * lookups agree across letter case and slash direction. A read that finds no file works out its
 * error code from the folder set. The log of asked paths takes them unfolded.
 */
#include "support/FakeFileSystem.h"

#include <algorithm>

#include "base/ssExcept.h"

namespace {

// The path as Windows compares it: up to its first NUL, "/" for "\\", ASCII letters folded.
String UpcaseAscii(StringView path) {
  String key(path.substr(0, path.find(u'\0')));
  for (char16_t& c : key) {
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    if (c == u'/') c = u'\\';
  }
  return key;
}

// A folder with or without its trailing "\" is the same folder; a root ("C:\", "\") keeps it.
String FolderKey(StringView path) {
  String key = UpcaseAscii(path);
  // "C:\APP\" becomes "C:\APP", while "C:\" stays whole because a colon precedes its backslash;
  // the size test spares a lone "\" in the same way.
  if (key.size() > 1 && key.back() == u'\\' && key[key.size() - 2] != u':') key.pop_back();
  return key;
}

}  // namespace

FakeFileSystem::FakeFileSystem(std::initializer_list<StringView> files,
                               std::initializer_list<StringView> folders) {
  for (StringView file : files) AddFile(file);
  for (StringView folder : folders) AddDirectory(folder);
}

void FakeFileSystem::AddFile(StringView path) {
  files_.insert(UpcaseAscii(path));
  // For "C:\A\b.ini" the backslashes are found at 4 and then 2, adding "C:\A" and "C:\". Stopping
  // at 0 keeps slash - 1 from wrapping round.
  for (size_t slash = path.rfind(u'\\'); slash != StringView::npos && slash > 0;
       slash = path.rfind(u'\\', slash - 1)) {
    // The root keeps its backslash: the folder of "C:\b.ini" is "C:\".
    const bool root = path[slash - 1] == u':';
    AddDirectory(path.substr(0, root ? slash + 1 : slash));
  }
}

void FakeFileSystem::AddFile(StringView path, std::vector<uint8_t> content) {
  AddFile(path);
  contents_[UpcaseAscii(path)] = std::move(content);
}

const char16_t* FakeFileSystem::OpenErrorCode(const String& key) const {
  if (folders_.contains(FolderKey(key))) return u"5";  // ERROR_ACCESS_DENIED
  const size_t slash = key.rfind(u'\\');
  if (slash == String::npos) return u"2";
  // The folder that should hold the file; a root keeps its backslash.
  const String folder = key.substr(0, slash > 0 && key[slash - 1] == u':' ? slash + 1 : slash);
  // For "C:\X.INI" the folder looked up is "C:\", the key AddFile stores for a root; without its
  // backslash the lookup would miss and give 3 instead of 2.
  return folders_.contains(FolderKey(folder)) ? u"2" : u"3";  // ERROR_PATH_NOT_FOUND
}

void FakeFileSystem::AddDirectory(StringView path) {
  folders_.insert(FolderKey(path));
}

void FakeFileSystem::Remove(StringView path) {
  files_.erase(UpcaseAscii(path));
  contents_.erase(UpcaseAscii(path));
  folders_.erase(FolderKey(path));
}

bool FakeFileSystem::FileExists(StringView path) {
  asked_.emplace_back(path);
  return files_.contains(UpcaseAscii(path));
}

bool FakeFileSystem::FileWritable(StringView path) {
  asked_.emplace_back(path);
  return !readOnly_.contains(UpcaseAscii(path));
}

void FakeFileSystem::SetReadOnly(StringView path, bool on) {
  if (on) {
    readOnly_.insert(UpcaseAscii(path));
  } else {
    readOnly_.erase(UpcaseAscii(path));
  }
}

bool FakeFileSystem::DirectoryExists(StringView path) {
  asked_.emplace_back(path);
  return folders_.contains(FolderKey(path));
}

std::vector<uint8_t> FakeFileSystem::ReadFileStart(StringView path, size_t count) {
  asked_.emplace_back(path);
  // Runs before the lookup, so a hook that adds, changes or removes the file affects this very
  // read.
  if (whenRead_) whenRead_(path);
  const String key = UpcaseAscii(path);
  if (!files_.contains(key)) {
    throw EInOutError(Format(platform::SFileReadError, {path, OpenErrorCode(key)}));
  }
  // A file added without bytes gets an empty entry here and reads as empty.
  const std::vector<uint8_t>& content = contents_[key];
  return std::vector<uint8_t>(
      content.begin(), content.begin() + static_cast<ptrdiff_t>(std::min(count, content.size())));
}
