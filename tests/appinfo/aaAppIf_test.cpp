/*
 * Checks which source answers each property of the application-information component, and how the
 * answer is shaped. The tests put systems into a fake registry and, through CatalogueAppInfo, menu
 * and system-information values into plain maps, with prefer_menu choosing between the two maps.
 * The component then reads through services that are swapped in for the life of a fixture, and the
 * fakes record what was asked, so the tests can also check the order of lookups and that needless
 * ones are not made. The path helpers at the end are tested alone with tables of input and result.
 */
#include "appinfo/aaAppIf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "appinfo/CatalogueAppInfo.h"
#include "platform/Seam.h"
#include "support/FakeCommonFolder.h"
#include "support/FakeFileSystem.h"
#include "support/FakeRegistry.h"
#include "support/UninstallEntry.h"
#include "sysinfo/aaDotNetAppInfo.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The files a test's component asked about, without the catalogue files it looks for first (at
// the root, as the test's common folders are empty).
std::vector<String> ProgramFilesAsked(const FakeFileSystem& files) {
  // Order and repeats are kept, since the tests compare the exact sequence of lookups.
  std::vector<String> asked;
  for (const String& path : files.Asked()) {
    if (path != u"\\wmenu.ini" && path != u"\\sysinfov.dat") asked.push_back(path);
  }
  return asked;
}

// Every text empty, no icon index, no registered system.
void ExpectNothingKnown(TaaAppInfo& info) {
  EXPECT_EQ(info.CmdLine(), u"");
  EXPECT_EQ(info.AppName(), u"");
  EXPECT_EQ(info.AppDir(), u"");
  EXPECT_EQ(info.IConName(), u"");
  EXPECT_EQ(info.IConIndex(), 0);
  EXPECT_FALSE(info.IsDotNetApp());
  EXPECT_EQ(info.DotNetAppCommand(), u"");
  EXPECT_EQ(info.DotNetAppParam(), u"");
}

class AppInfoTest : public testing::Test {
 protected:
  // Clears the loaded systems at both ends of a test, while the fakes are in place, so each test
  // sees just what it registers.
  AppInfoTest() { FreeDotNetSysArray(); }
  ~AppInfoTest() override { FreeDotNetSysArray(); }

  void Register(StringView id, std::initializer_list<std::pair<StringView, StringView>> values) {
    RegisterSystem(registry, id, values);
  }

  // The component's catalogue paths come from a common-folder service of the test's own.
  ScopedCommonFolder common{u""};
  FakeRegistry registry;
  FakeFileSystem files;
  platform::ScopedService<platform::IRegistry> use_registry{registry};
  platform::ScopedService<platform::IFileSystem> use_files{files};
};

TEST_F(AppInfoTest, WithoutAProgramIdNothingIsConsulted) {
  // A bait entry under the empty id: a component that looked up its empty id would report this
  // folder.
  Register(u"", {{u"InstallDirectory", u"C:\\X"}});
  TaaAppInfo info(nullptr);
  EXPECT_TRUE(info.IsInstalled());
  ExpectNothingKnown(info);
  // No registry key is opened and no file is asked about, not even the catalogue files.
  EXPECT_TRUE(registry.OpenCalls().empty());
  EXPECT_TRUE(files.Asked().empty());
}

TEST_F(AppInfoTest, WithoutCatalogueFilesTheRegisteredSystemAnswers) {
  Register(u"DR4DD", {{u"DisplayName", u"ＤＲ４"},
                      {u"InstallDirectory", u"C:\\QOR\\DR4"},
                      {u"Command", u"C:\\QOR\\DR4\\dr4.exe"},
                      {u"Parameter", u"/s"},
                      {u"DisplayIcon", u"C:\\QOR\\DR4\\dr4.ico,4"}});
  TaaAppInfo info(nullptr);
  info.SetProgramID(u"dr4dd");
  // The registered command is put in single quotes, then a blank and the parameter follow;
  // DotNetAppCommand below gives it without quotes.
  EXPECT_EQ(info.CmdLine(), u"'C:\\QOR\\DR4\\dr4.exe' /s");
  EXPECT_EQ(info.AppName(), u"ＤＲ４");
  EXPECT_EQ(info.AppDir(), u"C:\\QOR\\DR4");
  // DisplayIcon is split at the comma: the part before it is the file name, the 4 after it the
  // index.
  EXPECT_EQ(info.IConName(), u"C:\\QOR\\DR4\\dr4.ico");
  EXPECT_EQ(info.IConIndex(), 4);
  EXPECT_TRUE(info.IsDotNetApp());
  EXPECT_EQ(info.DotNetAppCommand(), u"C:\\QOR\\DR4\\dr4.exe");
  EXPECT_EQ(info.DotNetAppParam(), u"/s");
  EXPECT_EQ(info.ProgramID(), u"dr4dd");  // reads never change it
}

TEST_F(AppInfoTest, InstalledByTheQuotedCommandOrElseBySetupMarker) {
  Register(u"DR4DD", {{u"InstallDirectory", u"C:\\QOR\\DR4"},
                      {u"Command", u"C:\\QOR\\DR4\\dr4.exe"},
                      {u"Parameter", u"/s"}});
  TaaAppInfo info(nullptr);
  info.SetProgramID(u"DR4DD");

  // The command text before its first blank keeps the quote the command line puts before it.
  EXPECT_FALSE(info.IsInstalled());
  // The quoted name is tried first, and as it already has an extension no other endings are added.
  // When it is not found, the marker in the install folder decides.
  EXPECT_THAT(ProgramFilesAsked(files),
              ElementsAre(u"'C:\\QOR\\DR4\\dr4.exe'", u"C:\\QOR\\DR4\\QORSetup.ini"));

  files.AddFile(u"C:\\QOR\\DR4\\QORSetup.ini");
  EXPECT_TRUE(info.IsInstalled());

  // Replaces the fixture's file system until the test ends. Here the quoted name itself exists, so
  // the first lookup succeeds and the marker is never asked about.
  FakeFileSystem quoted({u"'C:\\QOR\\DR4\\dr4.exe'"});
  platform::ScopedService<platform::IFileSystem> use(quoted);
  EXPECT_TRUE(info.IsInstalled());
  EXPECT_THAT(ProgramFilesAsked(quoted), ElementsAre(u"'C:\\QOR\\DR4\\dr4.exe'"));
}

TEST_F(AppInfoTest, WithNeitherCatalogueNorTableNothingIsKnown) {
  TaaAppInfo info(nullptr);
  info.SetProgramID(u"DR4DD");
  ExpectNothingKnown(info);
  // An id that nobody knows is not installed, whereas no id at all counts as installed.
  EXPECT_FALSE(info.IsInstalled());
  // The empty command line names no program: no file named only by an extension is looked for.
  EXPECT_THAT(ProgramFilesAsked(files), IsEmpty());
}

// ExeNameXP goes before ExeName. ParamXP belongs to ExeNameXP alone: in the third case the program
// comes from ExeName and /p is dropped. Without parameters no blank is added.
TEST_F(AppInfoTest, MenuCommandLineJoinsProgramAndParameters) {
  struct Case {
    std::map<String, String> menu;
    const char16_t* cmdline;
  } cases[] = {
      {{{u"ExeNameXP", u"C:\\A\\a.exe"}, {u"ParamXP", u"/p"}, {u"ExeName", u"C:\\A\\old.exe"}},
       u"C:\\A\\a.exe /p"},
      {{{u"ExeNameXP", u"C:\\A\\a.exe"}}, u"C:\\A\\a.exe"},
      {{{u"ParamXP", u"/p"}, {u"ExeName", u"C:\\A\\old.exe"}}, u"C:\\A\\old.exe"},
  };
  for (const auto& c : cases) {
    CatalogueAppInfo info(nullptr);
    info.SetProgramID(u"DR4DD");
    info.menu = c.menu;
    EXPECT_EQ(info.CmdLine(), c.cmdline);
  }
}

TEST_F(AppInfoTest, TheSystemInformationFileWinsWhenTheMenuIsNotPreferred) {
  Register(u"DR4DD", {{u"DisplayName", u"from table"}});
  CatalogueAppInfo info(nullptr);
  info.SetProgramID(u"DR4DD");
  info.menu = {{u"Title", u"from menu"}, {u"AppDir", u"C:\\Menu"}};
  info.sysinfo = {{u"name", u"from sysinfo"}, {u"AppDir", u""}, {u"install", u"True"}};
  EXPECT_EQ(info.AppName(), u"from menu");
  info.prefer_menu = false;
  EXPECT_EQ(info.AppName(), u"from sysinfo");
  EXPECT_EQ(info.AppDir(), u"");  // empty, and the table entry has no folder either
  EXPECT_TRUE(info.IsInstalled());
  info.sysinfo[u"install"] = u"true";  // only the exact text counts
  EXPECT_FALSE(info.IsInstalled());
  info.sysinfo.clear();
  // With the system-information values gone the table answers, although the menu still has a
  // title: the source not chosen is skipped, not used as a second choice.
  EXPECT_EQ(info.AppName(), u"from table");
}

// A blank before the number is accepted and one after it is not, so " 5" gives 5 but "5 " gives 0.
TEST_F(AppInfoTest, MenuIconIndexThatIsNotANumberIsZeroNotTheTables) {
  Register(u"DR4DD", {{u"DisplayIcon", u"C:\\t.ico,7"}});
  struct Case {
    const char16_t* menu_index;  // null: no value
    int32_t index;
  } cases[] = {{u"12", 12}, {u"-3", -3}, {u" 5", 5}, {u"x", 0}, {u"5 ", 0}, {nullptr, 7}};
  for (const auto& c : cases) {
    CatalogueAppInfo info(nullptr);
    info.SetProgramID(u"DR4DD");
    // A null leaves the key out altogether, and only then does the registered index 7 answer; a
    // value that is present but unreadable ends the search with 0.
    if (c.menu_index) info.menu[u"IConIndex"] = c.menu_index;
    EXPECT_EQ(info.IConIndex(), c.index) << (c.menu_index ? StringToUtf8(c.menu_index) : "none");
  }
}

TEST_F(AppInfoTest, MenuProgramWithoutExtensionIsFoundWithOne) {
  CatalogueAppInfo info(nullptr);
  info.SetProgramID(u"DR4DD");
  info.menu = {{u"ExeNameXP", u"C:\\A\\prog"}};
  files.AddFile(u"C:\\A\\prog.EXE");
  EXPECT_TRUE(info.IsInstalled());
  // The endings are tried in this order up to the first hit, and the bare name is not tried. No
  // filter is needed, as the catalogue values come from the maps.
  EXPECT_THAT(files.Asked(), ElementsAre(u"C:\\A\\prog.BAT", u"C:\\A\\prog.EXE"));
  EXPECT_EQ(info.CmdLine(), u"C:\\A\\prog");  // the name itself stays without extension

  // prog.EXE still exists but does not count for a name that has its own extension.
  info.menu = {{u"ExeNameXP", u"C:\\A\\prog.com"}};
  EXPECT_FALSE(info.IsInstalled());  // with an extension only the name itself is tried
}

TEST_F(AppInfoTest, MenuFolderFallsBackToTheCommandLinesFolder) {
  CatalogueAppInfo info(nullptr);
  info.SetProgramID(u"DR4DD");
  info.menu = {{u"ExeNameXP", u"C:\\App\\app.exe"}, {u"ParamXP", u"D:\\Data"}};
  // The whole command line counts, parameters included.
  EXPECT_EQ(info.AppDir(), u"C:\\App\\app.exe D:\\");
  info.menu[u"AppDir"] = u"C:\\Menu";
  EXPECT_EQ(info.AppDir(), u"C:\\Menu");
}

// Unlike a menu entry, a registered system with a command but no InstallDirectory has an empty
// folder.
TEST_F(AppInfoTest, RegisteredSystemsFolderIsNotTakenFromTheCommandLine) {
  Register(u"DR4DD", {{u"Command", u"C:\\Cmd\\a.exe"}});
  CatalogueAppInfo info(nullptr);
  info.SetProgramID(u"DR4DD");
  EXPECT_EQ(info.AppDir(), u"");
}

TEST_F(AppInfoTest, ProgramIdsOfTheTableOnceEach) {
  Register(u"DR4DD", {});
  Register(u"dr4dd ", {});
  Register(u"QOR01", {});
  Register(u"DR4DD  ", {});
  // Ids that differ only in case or trailing blanks count as one, so four keys give two ids, in
  // the spelling without blanks.
  EXPECT_THAT(TaaAppInfo::GetProgramIDs(), ElementsAre(u"DR4DD", u"QOR01"));
}

// The path is cut at its last backslash or colon. A colon stays; a backslash goes unless it is the
// first character or follows a colon or another backslash. So C:\A\B.EXE gives C:\A, while
// C:\B.EXE keeps the root as C:\.
TEST(PathHelpers, DirectoryPart) {
  struct Case {
    const char16_t* path;
    const char16_t* dir;
  } cases[] = {
      {u"C:\\A\\B.EXE", u"C:\\A"},
      {u"C:\\B.EXE", u"C:\\"},
      {u"C:B.EXE", u"C:"},
      {u"B.EXE", u""},
      {u"\\B.EXE", u"\\"},
      {u"\\\\S\\B", u"\\\\S"},
      {u"C:\\A\\\\B", u"C:\\A\\\\"},
      {u"C:\\A\\", u"C:\\A"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractFileDir(c.path), c.dir) << StringToUtf8(c.path);
}

// The last dot, backslash or colon decides: a dot starts the extension, either of the others means
// there is none. So C:\A.B\C has none, and a closing quote counts as part of the extension.
TEST(PathHelpers, Extension) {
  struct Case {
    const char16_t* path;
    const char16_t* ext;
  } cases[] = {
      {u"C:\\A\\B.EXE", u".EXE"}, {u"C:\\A.B\\C", u""}, {u"C:\\A\\B", u""}, {u"B.", u"."},
      {u"'C:\\a.exe'", u".exe'"}, {u"C:.x", u".x"},     {u"A.B:C", u""},    {u"", u""},
      {u"a.tar.gz", u".gz"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractFileExt(c.path), c.ext) << StringToUtf8(c.path);
}

}  // namespace
