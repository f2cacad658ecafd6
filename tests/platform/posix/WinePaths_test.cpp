// Windows paths of a Wine prefix mapped to Unix paths, and the file system answering through
// them, against prefixes built in a temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "support/ScopedEnvVar.h"
#include "support/TempDir.h"
#include "wineprefix/PrefixPaths.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::ToUnixPath;
using namespace std::string_literals;

using ScopedEnv = testsupport::ScopedEnvVar;

// A prefix in a fresh temporary folder with drive c: -> ../drive_c; WINEPREFIX points at it and
// the current directory is restored for the test's scope.
class WinePrefixTest : public testing::Test {
 protected:
  WinePrefixTest()
      : base_(temp_.Path()),
        prefix_(base_ / "prefix"),
        env_("WINEPREFIX", prefix_.string()),
        savedCwd_(fs::current_path()) {
    fs::create_directories(prefix_ / "dosdevices");
    fs::create_directories(prefix_ / "drive_c");
    Link("c:", "../drive_c");
    c_ = fs::canonical(prefix_ / "drive_c");
  }
  ~WinePrefixTest() override { fs::current_path(savedCwd_); }

  void Link(const std::string& drive, const fs::path& target) {
    fs::create_symlink(target, prefix_ / "dosdevices" / drive);
  }
  fs::path Folder(const fs::path& path) {
    fs::create_directories(path);
    return path;
  }
  fs::path File(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    return path;
  }

  testsupport::TempDir temp_{"dr4-wine"};
  fs::path base_;
  fs::path prefix_;
  ScopedEnv env_;
  fs::path savedCwd_;
  fs::path c_;  // the real path of drive c:'s root
};

struct Mapping {
  String windows;
  fs::path unix;  // relative to the fixture's base folder
};

TEST_F(WinePrefixTest, DriveLettersFollowTheirLinksInEitherCase) {
  Folder(base_ / "elsewhere");
  Link("d:", base_ / "elsewhere");
  const Mapping cases[] = {
      {u"C:\\windows\\win.ini", "prefix/drive_c/windows/win.ini"},
      {u"c:/windows/win.ini", "prefix/drive_c/windows/win.ini"},
      {u"C:\\", "prefix/drive_c"},
      {u"d:\\data", "elsewhere/data"},
      {u"D:\\", "elsewhere"},
      {u"\\\\?\\C:\\windows", "prefix/drive_c/windows"},
  };
  for (const auto& [windows, unix] : cases) {
    SCOPED_TRACE(StringToUtf8(windows));
    EXPECT_EQ(ToUnixPath(windows), base_ / unix);
  }
}

// Drive roots are looked up once per run, yet a drive changed meanwhile is seen at once: a link
// pointed elsewhere, a link removed, a root folder removed or made again.
TEST_F(WinePrefixTest, AChangedDriveIsSeenAtOnce) {
  Folder(base_ / "one");
  Folder(base_ / "two");
  const fs::path d = prefix_ / "dosdevices" / "d:";
  const struct Step {
    const char* what;
    std::function<void()> change;
    std::optional<fs::path> root;  // relative to the base folder
  } steps[] = {
      {"linked", [&] { Link("d:", base_ / "one"); }, "one"},
      {"pointed elsewhere",
       [&] {
         fs::remove(d);
         Link("d:", base_ / "two");
       },
       "two"},
      {"root removed", [&] { fs::remove(base_ / "two"); }, std::nullopt},
      {"root made again", [&] { Folder(base_ / "two"); }, "two"},
      {"link removed", [&] { fs::remove(d); }, std::nullopt},
      {"linked in upper case, which Wine does not look at", [&] { Link("D:", base_ / "one"); },
       std::nullopt},
      {"linked in lower case beside it", [&] { Link("d:", base_ / "two"); }, "two"},
  };
  for (const auto& step : steps) {
    step.change();
    // Asked twice, so the second answer comes from whatever the first one left behind.
    for (int round = 0; round < 2; ++round) {
      const auto got = ToUnixPath(u"D:\\data");
      EXPECT_EQ(got, step.root ? std::optional(base_ / *step.root / "data") : std::nullopt)
          << step.what << ", round " << round;
    }
  }
}

// A prefix without dosdevices/unc has no UNC paths: Wine looks for the folder by its name in
// lower case only.
TEST_F(WinePrefixTest, PathsWithoutAnExistingDeviceMapToNothing) {
  Link("e:", base_ / "gone");  // the drive's target does not exist
  File(base_ / "afile");
  Link("f:", base_ / "afile");  // nor is a file a drive root
  Folder(prefix_ / "dosdevices" / "UNC" / "server" / "share");
  File(prefix_ / "dosdevices" / "port");
  const String cases[] = {
      u"Q:\\x",
      u"E:\\x",
      u"F:\\x",
      u"1:\\x",
      u"\\\\server\\share\\x",
      u"//server/share/x",
      u"\\\\?\\UNC\\server\\share",
      u"\\\\.\\UNC",
      u"\\\\?\\C:",
      u"\\\\.\\Q:\\x",
      u"\\\\.\\port\\x",
      u"\\\\?\\Volume{0}\\x",
      u"",
  };
  for (const String& windows : cases) {
    SCOPED_TRACE(StringToUtf8(windows));
    EXPECT_EQ(ToUnixPath(windows), std::nullopt);
  }
}

TEST_F(WinePrefixTest, APrefixWithoutDrivesMapsNothing) {
  ScopedEnv elsewhere("WINEPREFIX", (base_ / "no-prefix").string());
  EXPECT_EQ(ToUnixPath(u"C:\\windows"), std::nullopt);
  EXPECT_EQ(ToUnixPath(u"\\windows"), std::nullopt);
}

TEST_F(WinePrefixTest, NamesMatchExistingEntriesWithoutRegardToCase) {
  File(c_ / "Program Files" / "QOR" / "QORSetup.ini");
  File(c_ / "データ" / "DRKANYO.INI");
  Folder(c_ / "ＤＲ４");
  Folder(c_ / "Ärger");
  Folder(c_ / "Документы");
  Folder(c_ / "ア");
  Folder(c_ / "Mixed");
  Folder(c_ / "mixed");
  const Mapping cases[] = {
      {u"C:\\PROGRAM FILES\\qor\\qorsetup.INI", "Program Files/QOR/QORSetup.ini"},
      // Names that do not exist keep the case they were given, below an existing one too.
      {u"C:\\program files\\New\\Sub\\File.TXT", "Program Files/New/Sub/File.TXT"},
      {u"C:\\データ\\drkanyo.ini", "データ/DRKANYO.INI"},
      {u"C:\\ｄｒ４\\x", "ＤＲ４/x"},
      {u"C:\\äRGER", "Ärger"},
      {u"C:\\ДОКУМЕНТЫ", "Документы"},
      // Hiragana and katakana are different letters, not cases of one.
      {u"C:\\あ", "あ"},
      // The exact name wins; otherwise the first match in byte order.
      {u"C:\\mixed", "mixed"},
      {u"C:\\MIXED", "Mixed"},
  };
  for (const auto& [windows, unix] : cases) {
    SCOPED_TRACE(StringToUtf8(windows));
    EXPECT_EQ(ToUnixPath(windows), c_ / unix);
  }
}

TEST_F(WinePrefixTest, DotDotNeverClimbsAboveTheDriveRoot) {
  Folder(c_ / "a" / "b");
  Folder(prefix_ / "d_root");
  Link("d:", "../d_root");
  const Mapping cases[] = {
      {u"C:\\..\\x", "prefix/drive_c/x"},
      {u"C:\\a\\..\\..\\..\\x", "prefix/drive_c/x"},
      {u"C:/a/../..\\../b", "prefix/drive_c/b"},
      {u"C:\\a\\b\\..\\c", "prefix/drive_c/a/c"},
      {u"C:\\a\\.\\b\\\\\\c\\", "prefix/drive_c/a/b/c"},
      {u"C:..\\x", "prefix/drive_c/x"},
      {u"\\\\.\\C:\\..\\c:\\x", "prefix/drive_c/x"},
      // The sibling drive_c is not reachable from d:.
      {u"D:\\..\\drive_c", "prefix/d_root/drive_c"},
      {u"D:\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd", "prefix/d_root/etc/passwd"},
  };
  for (const auto& [windows, unix] : cases) {
    SCOPED_TRACE(StringToUtf8(windows));
    EXPECT_EQ(ToUnixPath(windows), base_ / unix);
  }
}

TEST_F(WinePrefixTest, APathEndsAtItsFirstNul) {
  const String windows = u"C:\\a\0\\..\\..\\x"s;
  EXPECT_EQ(ToUnixPath(windows), c_ / "a");
}

TEST_F(WinePrefixTest, PathsWithoutDriveStartAtTheCurrentDirectory) {
  Link("z:", "/");
  const fs::path work = Folder(c_ / "work" / "Sub");
  Folder(work / "Data");
  fs::current_path(work);
  // c: holds the current directory more closely than z: does, so c: is the current drive.
  const Mapping cases[] = {
      {u"file.txt", "work/Sub/file.txt"},
      {u"data\\x", "work/Sub/Data/x"},
      {u".\\x", "work/Sub/x"},
      {u"..\\x", "work/x"},
      {u"..\\..\\..\\..\\x", "x"},
      {u"\\QORSetup.ini", "QORSetup.ini"},
      {u"/QORSetup.ini", "QORSetup.ini"},
      {u"C:rel", "work/Sub/rel"},
      {u"c:..\\rel", "work/rel"},
  };
  for (const auto& [windows, unix] : cases) {
    SCOPED_TRACE(StringToUtf8(windows));
    EXPECT_EQ(ToUnixPath(windows), c_ / unix);
  }
  // Another drive's relative path starts at its root.
  EXPECT_EQ(ToUnixPath(u"Z:rel"), fs::path("/rel"));
}

TEST_F(WinePrefixTest, TheCurrentDriveIsTheOneHoldingTheCurrentDirectory) {
  Link("z:", "/");
  const fs::path outside = Folder(base_ / "outside");
  fs::current_path(outside);
  EXPECT_EQ(ToUnixPath(u"\\x"), fs::path("/x"));
  EXPECT_EQ(ToUnixPath(u"x"), outside / "x");
}

// Wine starts a program whose Unix current folder lies on no drive in the Windows folder: a
// relative name never reaches the Unix folder.
TEST_F(WinePrefixTest, ACurrentFolderNoDriveHoldsIsTheWindowsFolder) {
  const fs::path outside = Folder(base_ / "outside" / "deeper");
  fs::current_path(outside);
  // Without a Windows folder there is no current directory to start from.
  EXPECT_EQ(ToUnixPath(u"x"), std::nullopt);
  const fs::path windows = Folder(c_ / "Windows");
  const struct {
    const char16_t* path;
    fs::path unix;
  } cases[] = {
      {u"x", windows / "x"}, {u".", windows},         {u"..\\..\\x", c_ / "x"},
      {u"\\x", c_ / "x"},    {u"C:x", windows / "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.path));
    EXPECT_EQ(ToUnixPath(c.path), c.unix);
  }
}

// The file functions' view of UNC and device paths, each answered so by Windows under Wine:
// dosdevices/unc holds \\server\share\rest, a device is the dosdevices entry of its name in lower
// case, and a path given as \\?\ is looked up as it stands, where ".", "..", a slash or an empty
// name (but right below the device and at the end) finds nothing.
TEST_F(WinePrefixTest, UncAndDevicePathsMapThroughDosdevices) {
  const fs::path unc = prefix_ / "dosdevices" / "unc";
  Folder(unc / "fileserver" / "share" / "DB9");
  Folder(unc / "UPSRV" / "UPSHARE");
  Folder(unc / "ｓｒｖ" / "データ");
  Folder(c_ / "DB" / "F1");
  Folder(prefix_ / "dosdevices" / "mydev" / "sub");
  const struct {
    String windows;
    std::optional<fs::path> unix;  // relative to the prefix
  } cases[] = {
      {u"\\\\fileserver\\share\\DB9", "dosdevices/unc/fileserver/share/DB9"},
      {u"\\\\FILESERVER\\SHARE\\db9\\New.ini", "dosdevices/unc/fileserver/share/DB9/New.ini"},
      {u"\\\\upsrv\\upshare\\x", "dosdevices/unc/UPSRV/UPSHARE/x"},
      {u"\\\\ＳＲＶ\\データ", "dosdevices/unc/ｓｒｖ/データ"},
      {u"//fileserver/share/DB9", "dosdevices/unc/fileserver/share/DB9"},
      {u"\\/fileserver\\share", "dosdevices/unc/fileserver/share"},
      {u"\\\\fileserver\\share\\DB9\\..\\..\\..\\x", "dosdevices/unc/fileserver/share/x"},
      {u"\\\\fileserver\\share\\DB9.\\x ", "dosdevices/unc/fileserver/share/DB9/x"},
      {u"\\\\fileserver", "dosdevices/unc/fileserver"},
      {u"\\\\fileserver\\", "dosdevices/unc/fileserver"},
      {u"\\\\fileserver\\noshare\\x", "dosdevices/unc/fileserver/noshare/x"},
      {u"\\\\\\fileserver\\share", "dosdevices/unc/fileserver/share"},
      {u"\\\\\\\\fileserver\\share", std::nullopt},
      {u"\\\\fileserver\\share\\\\DB9", std::nullopt},
      {u"\\\\fileserver\\\\x", std::nullopt},
      {u"\\\\fileserver\\..\\share", std::nullopt},
      {u"\\\\..\\dosdevices\\c:", std::nullopt},
      {u"\\\\.\\..\\..\\x", std::nullopt},
      {u"\\\\fileserver\\share\\...\\x", std::nullopt},
      {u"\\\\?\\UNC\\fileserver\\share\\DB9", "dosdevices/unc/fileserver/share/DB9"},
      {u"\\\\?\\unc\\FILESERVER\\SHARE\\db9", "dosdevices/unc/fileserver/share/DB9"},
      {u"\\\\.\\UNC\\fileserver\\share\\DB9", "dosdevices/unc/fileserver/share/DB9"},
      {u"\\\\.\\UNC", "dosdevices/unc"},
      {u"\\\\?\\UNC\\\\fileserver\\share", "dosdevices/unc/fileserver/share"},
      {u"\\\\?\\UNC\\fileserver\\\\share", std::nullopt},
      {u"\\\\.\\C:\\DB\\F1", "drive_c/DB/F1"},
      {u"\\\\.\\c:\\db\\f1\\", "drive_c/DB/F1"},
      {u"\\\\.\\C:\\", "drive_c"},
      {u"\\\\.\\C:", std::nullopt},
      {u"\\\\.\\C:x", std::nullopt},
      {u"\\\\.\\C:\\..\\DB", std::nullopt},
      {u"\\\\.\\C:\\..\\..\\c:\\DB", "drive_c/DB"},
      {u"//./C:/DB", "drive_c/DB"},
      {u"//?/C:/DB", "drive_c/DB"},
      {u"\\\\?\\C:\\DB\\F1", "drive_c/DB/F1"},
      {u"\\\\?\\C:\\\\DB", "drive_c/DB"},
      {u"\\\\?\\C:\\DB\\F1 ", "drive_c/DB/F1 "},
      {u"\\\\?\\C:\\DB.\\F1", "drive_c/DB./F1"},
      {u"\\\\?\\C:/DB", std::nullopt},
      {u"\\\\?\\C:\\DB/F1", std::nullopt},
      {u"\\\\?\\C:\\DB\\..\\DB", std::nullopt},
      {u"\\\\?\\C:\\DB\\.\\F1", std::nullopt},
      {u"\\\\?\\C:\\DB\\\\F1", std::nullopt},
      {u"\\\\?\\..\\drive_c", std::nullopt},
      {u"\\\\?\\", std::nullopt},
      {u"\\\\.", std::nullopt},
      {u"\\\\", "dosdevices/unc"},
      {u"\\\\\\", "dosdevices/unc"},
      {u"\\\\\\\\", std::nullopt},
      {u"\\\\?\\GLOBALROOT\\?"
       u"?\\C:\\DB",
       std::nullopt},
      {u"\\?"
       u"?\\C:\\DB",
       "drive_c/?"
       "?/C:/DB"},
      {u"\\\\?\\MYDEV\\sub", "dosdevices/mydev/sub"},
      {u"\\\\.\\mydev\\SUB", "dosdevices/mydev/sub"},
  };
  for (const auto& [windows, unix] : cases) {
    SCOPED_TRACE(StringToUtf8(windows));
    const auto got = ToUnixPath(windows);
    EXPECT_EQ(got, unix ? std::optional(prefix_ / *unix) : std::nullopt);
  }
}

// Each name as written, through the device's own entry, and only for a path that starts at one.
TEST_F(WinePrefixTest, NamesAsGivenGoThroughTheDeviceEntry) {
  using platform::posix::NameMatch;
  const fs::path devices = prefix_ / "dosdevices";
  const struct {
    String windows;
    std::optional<fs::path> unix;
  } cases[] = {
      {u"C:\\DB\\F1\\x.ini", devices / "c:" / "DB/F1/x.ini"},
      {u"c:/db/./x.ini", devices / "c:" / "db/x.ini"},
      {u"\\\\FileServer\\Share\\x.ini", devices / "unc/FileServer/Share/x.ini"},
      {u"\\\\?\\UNC\\fileserver\\share\\x.ini", devices / "unc/fileserver/share/x.ini"},
      {u"\\\\.\\C:\\x.ini", devices / "c:" / "x.ini"},
      {u"\\\\.\\C:", std::nullopt},
      {u"\\\\.\\UNC", std::nullopt},
      {u"\\\\fileserver\\share\\\\x.ini", std::nullopt},
      {u"x.ini", std::nullopt},
      {u"\\\\x.ini", devices / "unc/x.ini"},
      {u"C:x.ini", std::nullopt},
  };
  for (const auto& [windows, unix] : cases) {
    SCOPED_TRACE(StringToUtf8(windows));
    EXPECT_EQ(ToUnixPath(windows, NameMatch::AsGiven), unix);
  }
}

struct Existence {
  String path;
  bool file;
  bool folder;
};

// What the conformance suite cannot ask of every world: Unix links, and a drive the prefix lacks.
TEST_F(WinePrefixTest, FileSystemAnswersLinksForTheirTargets) {
  const fs::path app = File(c_ / "App" / "QORSetup.ini").parent_path();
  Folder(c_ / "Dir");
  fs::create_symlink("QORSetup.ini", app / "Link.ini");
  fs::create_symlink("missing.ini", app / "Dangling.ini");
  fs::create_symlink("../Dir", app / "DirLink");
  fs::create_symlink("Loop", app / "Loop");
  const Existence cases[] = {
      {u"C:\\App\\Link.ini", true, false},      {u"C:\\App\\Dangling.ini", false, false},
      {u"C:\\App\\DirLink", false, true},       {u"C:\\App\\Loop", false, false},
      {u"Q:\\App\\QORSetup.ini", false, false},
  };
  auto& files = platform::IFileSystem::Native();
  for (const auto& [path, file, folder] : cases) {
    SCOPED_TRACE(StringToUtf8(path));
    EXPECT_EQ(files.FileExists(path), file);
    EXPECT_EQ(files.DirectoryExists(path), folder);
  }
}

TEST_F(WinePrefixTest, ARootedFileNameIsLookedForAtTheCurrentDriveRoot) {
  const fs::path work = Folder(c_ / "work");
  fs::current_path(work);
  auto& files = platform::IFileSystem::Native();
  EXPECT_FALSE(files.FileExists(u"\\QORSetup.ini"));
  File(c_ / "QORSetup.ini");
  EXPECT_TRUE(files.FileExists(u"\\QORSetup.ini"));
}

}  // namespace
