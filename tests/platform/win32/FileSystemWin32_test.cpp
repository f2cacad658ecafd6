// The Windows file system backend on files and folders made in a fresh temporary folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/FileSystem.h"

namespace {

namespace fs = std::filesystem;

String ToText(const std::wstring& wide) {
  return String(wide.begin(), wide.end());
}

// A fresh folder under GetTempPathW, removed with everything in it at the end.
class FileSystemWin32Test : public testing::Test {
 protected:
  FileSystemWin32Test() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) throw std::runtime_error("GetTempPathW failed");
    root_ = fs::path(temp) / (L"dr4fs-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64()));
    fs::create_directories(root_);
  }
  ~FileSystemWin32Test() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // The Windows path of `relative` under the folder, with backslashes.
  String PathOf(const String& relative) const { return ToText(root_.wstring()) + u"\\" + relative; }
  void File(const std::wstring& relative) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
  void Folder(const std::wstring& relative) { fs::create_directories(root_ / relative); }
  // False when this Windows makes no symbolic links: no privilege, or (Wine 8) a call that
  // reports success and makes nothing. A link itself has attributes even when its target is
  // missing.
  bool Link(const std::wstring& relative, const std::wstring& target, DWORD flags) {
    const fs::path link = root_ / relative;
    return CreateSymbolicLinkW(link.c_str(), (root_ / target).c_str(), flags) != 0 &&
           GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  fs::path root_;
};

struct Existence {
  String relative;
  bool file;
  bool folder;
};

void ExpectAnswers(const String& path, const Existence& expected) {
  auto& files = platform::IFileSystem::Native();
  SCOPED_TRACE(StringToUtf8(path));
  EXPECT_EQ(files.FileExists(path), expected.file);
  EXPECT_EQ(files.DirectoryExists(path), expected.folder);
}

TEST_F(FileSystemWin32Test, TellsFilesFromFolders) {
  File(L"App\\QORSetup.ini");
  Folder(L"Dir\\QORSetup.ini");  // a folder named like the file
  File(L"データ\\DRKANYO.INI");
  const Existence cases[] = {
      {u"App\\QORSetup.ini", true, false},
      {u"app\\qorsetup.INI", true, false},
      {u"App/QORSetup.ini", true, false},
      {u"App", false, true},
      {u"App\\", false, true},
      {u"Dir\\QORSetup.ini", false, true},
      {u"App\\QORSetup.ini\\", false, false},
      {u"App\\missing.ini", false, false},
      {u"Missing\\QORSetup.ini", false, false},
      {u"データ\\DRKANYO.INI", true, false},
  };
  for (const Existence& c : cases) ExpectAnswers(PathOf(c.relative), c);
  ExpectAnswers(u"", {u"", false, false});
}

TEST_F(FileSystemWin32Test, APathEndsAtItsFirstNul) {
  File(L"App\\QORSetup.ini");
  auto& files = platform::IFileSystem::Native();
  EXPECT_TRUE(files.FileExists(PathOf(u"App\\QORSetup.ini") + u'\0' + u"\\x"));
}

TEST_F(FileSystemWin32Test, LinksAnswerForTheirTargets) {
  File(L"QORSetup.ini");
  Folder(L"Dir");
  if (!Link(L"Link.ini", L"QORSetup.ini", 0)) GTEST_SKIP() << "no symbolic links here";
  ASSERT_TRUE(Link(L"Dangling.ini", L"missing.ini", 0));
  ASSERT_TRUE(Link(L"DirLink", L"Dir", SYMBOLIC_LINK_FLAG_DIRECTORY));
  const Existence cases[] = {
      {u"Link.ini", true, false},
      {u"Dangling.ini", false, false},
      {u"DirLink", false, true},
  };
  for (const Existence& c : cases) ExpectAnswers(PathOf(c.relative), c);
}

}  // namespace
