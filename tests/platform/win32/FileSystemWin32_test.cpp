// The Windows file system backend on files and folders made in a fresh temporary folder: the
// conformance suite, and symbolic links.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/FileSystem.h"
#include "platform/FileSystemConformance.h"
#include "platform/win32/Win32TestSupport.h"

namespace {

namespace fs = std::filesystem;
using win32test::TempFolder;

fs::path Relative(StringView relative) {
  return fs::path(std::wstring(relative.begin(), relative.end()));
}

class Win32FileSystemWorld {
 public:
  platform::IFileSystem& Files() { return platform::IFileSystem::Native(); }
  String Root() const { return folder_.Text(); }
  void File(StringView relative, std::string_view bytes) {
    testsupport::WriteFile(folder_.Path() / Relative(relative), bytes);
  }
  void Folder(StringView relative) { fs::create_directories(folder_.Path() / Relative(relative)); }
  void ReadOnly(StringView relative, bool on) {
    using std::filesystem::perms;
    std::filesystem::permissions(
        folder_.Path() / Relative(relative),
        perms::owner_write | perms::group_write | perms::others_write,
        on ? std::filesystem::perm_options::remove : std::filesystem::perm_options::add);
  }

 private:
  TempFolder folder_;
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, FileSystemConformance, Win32FileSystemWorld);
}  // namespace conformance

namespace {

class FileSystemWin32Test : public testing::Test {
 protected:
  String PathOf(const String& relative) const { return folder_.Text() + u"\\" + relative; }
  void File(const std::wstring& relative) {
    testsupport::WriteFile(folder_.Path() / relative, "x");
  }
  void Folder(const std::wstring& relative) { fs::create_directories(folder_.Path() / relative); }
  // False when this Windows makes no symbolic links: no privilege, or (Wine 8) a call that
  // reports success and makes nothing. A link itself has attributes even when its target is
  // missing.
  bool Link(const std::wstring& relative, const std::wstring& target, DWORD flags) {
    const fs::path link = folder_.Path() / relative;
    return CreateSymbolicLinkW(link.c_str(), (folder_.Path() / target).c_str(), flags) != 0 &&
           GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

 private:
  TempFolder folder_;
};

TEST_F(FileSystemWin32Test, LinksAnswerForTheirTargets) {
  File(L"QORSetup.ini");
  Folder(L"Dir");
  if (!Link(L"Link.ini", L"QORSetup.ini", 0)) GTEST_SKIP() << "no symbolic links here";
  ASSERT_TRUE(Link(L"Dangling.ini", L"missing.ini", 0));
  ASSERT_TRUE(Link(L"DirLink", L"Dir", SYMBOLIC_LINK_FLAG_DIRECTORY));
  const struct Case {
    String relative;
    bool file;
    bool folder;
  } cases[] = {
      {u"Link.ini", true, false},
      {u"Dangling.ini", false, false},
      {u"DirLink", false, true},
  };
  auto& files = platform::IFileSystem::Native();
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.relative));
    EXPECT_EQ(files.FileExists(PathOf(c.relative)), c.file);
    EXPECT_EQ(files.DirectoryExists(PathOf(c.relative)), c.folder);
  }
}

}  // namespace
