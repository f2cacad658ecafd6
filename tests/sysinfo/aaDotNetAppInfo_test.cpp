/*
 * Checks how the uninstall entries of the 32-bit registry view become a table of systems, and what
 * each entry then answers about its icon, command, drive and marker file. A test writes subkeys
 * into a fake registry, builds a table from it and compares the entries. Most build a local
 * TQorDotNetSysArray; a few go through DotNetSysArray(), whose table outlives the call and has to
 * be freed before another registry can be read. Fakes are put in place by ScopedService objects,
 * so registration comes first, then the build, then the checks.
 */
#include "sysinfo/aaDotNetAppInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>

#include "base/ssExcept.h"
#include "platform/Seam.h"
#include "support/FakeFileSystem.h"
#include "support/FakeRegistry.h"
#include "support/Matchers.h"
#include "support/UninstallEntry.h"

namespace {

using testing::ElementsAre;
using View = FakeRegistry::View;

// A registry and a file system of our own, and no process-wide table before or after a test.
class RegisteredSystems : public testing::Test {
 protected:
  // Runs after the members below are set up, and the destructor's body before they go, so both
  // calls happen with the fakes in place. A table kept from another test would hide this test's
  // registry.
  RegisteredSystems() { FreeDotNetSysArray(); }
  ~RegisteredSystems() override { FreeDotNetSysArray(); }

  // A registered system as the family's setup leaves it, in the 32-bit view.
  FakeRegistry& Register(StringView id, StringView version = u"2016年10月版") {
    return RegisterSystem(registry, id, {}, version);
  }
  FakeRegistry& Set(StringView id, StringView name, StringView text) {
    return registry.SetString(UninstallEntry(id), name, text, platform::REG_SZ_TYPE, View::Wow32);
  }
  // One system per case, SYS0, SYS1, ..., each with the case's value (null: no value).
  template <class Cases, class Member>
  void RegisterEach(const Cases& cases, StringView name, Member member) {
    // The callers find case i at table index i. That holds for up to ten cases, because the
    // registry lists subkeys sorted and SYS10 would come before SYS2.
    int n = 0;
    for (const auto& c : cases) {
      const String id = u"SYS" + IntToStr(n++);
      Register(id);
      // A null pointer leaves the value out, while an empty string writes an empty value; the two
      // are separate cases.
      if (c.*member) Set(id, name, c.*member);
    }
  }

  // The fakes are declared before the services that refer to them, so they are destroyed after
  // them.
  FakeRegistry registry;
  FakeFileSystem files;
  platform::ScopedService<platform::IRegistry> use_registry{registry};
  platform::ScopedService<platform::IFileSystem> use_files{files};
};

TEST_F(RegisteredSystems, ReadsEveryValueOfAQualifyingSubkeyUntrimmed) {
  Register(u"DR4DD", u" 2016年10月版 ");
  Set(u"DR4DD", u"DisplayName", u"ＤＲ４ ");
  Set(u"DR4DD", u"InstallDirectory", u"C:\\QOR\\DR4");
  registry.SetString(UninstallEntry(u"DR4DD"), u"Command", u"%ProgramFiles%\\dr4.exe",
                     platform::REG_EXPAND_SZ_TYPE, View::Wow32);
  Set(u"DR4DD", u"Parameter", u"/s");
  Set(u"DR4DD", u"DisplayIcon", u"C:\\QOR\\DR4\\dr4.exe,2");
  // Stored as a number, unlike the string values above; the flag is read from a DWORD.
  registry.SetDword(UninstallEntry(u"DR4DD"), u"IsHQB", 1, View::Wow32);

  TQorDotNetSysArray table;
  ASSERT_EQ(table.Count(), 1);
  const TQorDotNetSysInfo* info = table.First();
  EXPECT_EQ(info->ProgramID(), u"DR4DD");
  EXPECT_EQ(info->Version(), u" 2016年10月版 ");
  EXPECT_EQ(info->AppName(), u"ＤＲ４ ");
  EXPECT_EQ(info->AppDir(), u"C:\\QOR\\DR4");
  EXPECT_EQ(info->Command(), u"%ProgramFiles%\\dr4.exe");  // not expanded
  EXPECT_EQ(info->Param(), u"/s");
  EXPECT_EQ(info->IConName(), u"C:\\QOR\\DR4\\dr4.exe");
  EXPECT_EQ(info->IConIndex(), 2);
  EXPECT_TRUE(info->IsHQB());
  // No handle left open means the build closed the uninstall key and each subkey it opened.
  EXPECT_EQ(registry.OpenHandles(), 0);
}

// The presence of QORVersionString decides, not its content: BBB with an empty version is listed,
// while AAA is left out despite its three other values.
TEST_F(RegisteredSystems, OnlySubkeysWithAVersionStringQualify) {
  Set(u"AAA", u"DisplayName", u"no version");
  Set(u"AAA", u"InstallDirectory", u"C:\\AAA");
  Set(u"AAA", u"Command", u"C:\\AAA\\a.exe");
  Register(u"BBB", u"");
  Register(u"CCC");

  TQorDotNetSysArray table;
  ASSERT_EQ(table.Count(), 2);
  EXPECT_EQ(table.GetObject(0)->ProgramID(), u"BBB");
  EXPECT_EQ(table.GetObject(0)->Version(), u"");
  EXPECT_EQ(table.GetObject(0)->AppName(), u"");  // missing values keep their defaults
  EXPECT_EQ(table.GetObject(0)->IConIndex(), 0);
  EXPECT_FALSE(table.GetObject(0)->IsHQB());
  EXPECT_EQ(table.Last()->ProgramID(), u"CCC");
  EXPECT_EQ(registry.OpenHandles(), 0);
}

// The registry lists the subkeys sorted, whatever order they were registered in.
TEST_F(RegisteredSystems, KeepsTheRegistrysEnumerationOrder) {
  for (const char16_t* id : {u"ZZZ", u"DR4DD", u"_AA"}) Register(id);
  TQorDotNetSysArray table;
  std::vector<String> ids;
  for (int32_t i = 0; i < table.Count(); ++i) ids.push_back(table.GetObject(i)->ProgramID());
  // The underscore (0x5F) lies after "Z" (0x5A) but before "d" (0x64), so this order fits a sort
  // that compares letters in lower case, not in upper case.
  EXPECT_THAT(ids, ElementsAre(u"_AA", u"DR4DD", u"ZZZ"));
}

TEST_F(RegisteredSystems, ReadsTheThirtyTwoBitViewOnly) {
  // Present in the native view alone, so it would show up as a second entry if the build read that
  // view.
  registry.SetString(UninstallEntry(u"NATIVE"), u"QORVersionString", u"2016年10月版",
                     platform::REG_SZ_TYPE, View::Native);
  Register(u"DR4DD");
  TQorDotNetSysArray table;
  ASSERT_EQ(table.Count(), 1);
  EXPECT_EQ(table.First()->ProgramID(), u"DR4DD");
  // The count alone would miss an open in the wrong view that found nothing, so the access flags
  // of the recorded opens are checked too.
  for (const auto& call : registry.OpenCalls()) {
    EXPECT_NE(call.access & platform::KEY_WOW64_32KEY_FLAG, 0u) << StringToUtf8(call.path);
  }
}

TEST_F(RegisteredSystems, MissingOrUnreadableUninstallKeyGivesAnEmptyTable) {
  {
    // Here the uninstall key does not exist at all; further down it exists but grants no access.
    // Both give an empty table and no exception.
    TQorDotNetSysArray table;
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.QorSysInfo(u"DR4DD"), nullptr);
    EXPECT_EQ(table.First(), nullptr);
  }
  Register(u"DR4DD");
  registry.GrantOnly(kUninstall, 0, View::Wow32);
  TQorDotNetSysArray table;
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(registry.OpenHandles(), 0);
}

// A refused subkey leaves no gap and does not end the enumeration: of DR4DD, LOCKED and NARROW,
// the first and last get indexes 0 and 1.
TEST_F(RegisteredSystems, SubkeysThatDoNotOpenAreSkipped) {
  Register(u"LOCKED");
  Register(u"DR4DD");
  registry.GrantOnly(UninstallEntry(u"LOCKED"), 0, View::Wow32);
  // Readable with query access alone: the narrower access still reads the values.
  Register(u"NARROW");
  registry.GrantOnly(UninstallEntry(u"NARROW"), platform::KEY_QUERY_VALUE_ACCESS, View::Wow32);
  TQorDotNetSysArray table;
  ASSERT_EQ(table.Count(), 2);
  EXPECT_EQ(table.GetObject(0)->ProgramID(), u"DR4DD");
  EXPECT_EQ(table.GetObject(1)->ProgramID(), u"NARROW");
}

// Only A to Z are folded. Full-width letters must match exactly, spaces are not trimmed, and
// neither a prefix nor an empty id finds anything.
TEST_F(RegisteredSystems, LooksUpProgramIdsWithAsciiLettersFolded) {
  Register(u"DR4DD");
  Register(u"ＤＲ４");
  TQorDotNetSysArray table;
  struct Case {
    const char16_t* asked;
    bool found;
  } cases[] = {{u"DR4DD", true},   {u"dr4dd", true},   {u"Dr4Dd", true},
               {u"DR4DD ", false}, {u" DR4DD", false}, {u"DR4D", false},
               {u"", false},       {u"ｄｒ４", false}, {u"ＤＲ４", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(table.QorSysInfo(c.asked) != nullptr, c.found) << StringToUtf8(c.asked);
  }
}

// The text before the first comma is the name and the rest is the index. For "a,b,2" the rest is
// "b,2", which is no number, so the index falls back to 0; a negative index such as -101 is kept.
TEST_F(RegisteredSystems, SplitsTheDisplayIconAtItsFirstComma) {
  struct Case {
    const char16_t* icon;  // null: no value at all
    const char16_t* name;
    int32_t index;
  } cases[] = {
      {u"C:\\App\\app.exe,3", u"C:\\App\\app.exe", 3},
      {u"C:\\App\\app.exe", u"C:\\App\\app.exe", 0},
      {u"C:\\App\\app.exe,-101", u"C:\\App\\app.exe", -101},
      {u"C:\\App\\app.exe,", u"C:\\App\\app.exe", 0},
      {u"a,b,2", u"a", 0},
      {u"", u"", 0},
      {nullptr, u"", 0},
  };
  RegisterEach(cases, u"DisplayIcon", &Case::icon);
  TQorDotNetSysArray table;
  const int n = static_cast<int>(std::size(cases));
  // The case without an icon counts too, since RegisterEach gives each system a version. The
  // assertion also stops the test before the loop could index past the table.
  ASSERT_EQ(table.Count(), n);
  for (int i = 0; i < n; ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(table.GetObject(i)->IConName(), c.name) << i;
    EXPECT_EQ(table.GetObject(i)->IConIndex(), c.index) << i;
  }
}

TEST_F(RegisteredSystems, IsHqbIsAnyNonZeroDword) {
  Register(u"ZERO");
  registry.SetDword(UninstallEntry(u"ZERO"), u"IsHQB", 0, View::Wow32);
  Register(u"ONE");
  registry.SetDword(UninstallEntry(u"ONE"), u"IsHQB", 1, View::Wow32);
  Register(u"BIG");
  // Only the top bit is set, which is negative as a signed 32-bit number, so a test for greater
  // than zero would miss it.
  registry.SetDword(UninstallEntry(u"BIG"), u"IsHQB", 0x80000000u, View::Wow32);
  TQorDotNetSysArray table;
  EXPECT_FALSE(table.QorSysInfo(u"ZERO")->IsHQB());
  EXPECT_TRUE(table.QorSysInfo(u"ONE")->IsHQB());
  EXPECT_TRUE(table.QorSysInfo(u"BIG")->IsHQB());
}

// The messages say either that the data type is wrong or that getting the value failed. Counting a
// terminating null, the text "1" fills four bytes like a DWORD and is refused for its type, while
// "10" takes six and the QWORD eight, so those reads fail. The binary DisplayName holds the bytes
// of the letter A, yet its type alone rules it out.
TEST_F(RegisteredSystems, AValueOfTheWrongTypeFailsTheBuildAndLeavesNoTable) {
  struct Case {
    const char16_t* name;
    uint32_t type;
    std::vector<uint8_t> data;
    const char16_t* message;
  } cases[] = {
      {u"IsHQB", platform::REG_SZ_TYPE, FakeRegistry::Utf16(u"1"), u"'IsHQB' のデータ型が不正です"},
      {u"IsHQB", platform::REG_SZ_TYPE, FakeRegistry::Utf16(u"10"),
       u"'IsHQB' の取得に失敗しました"},
      {u"IsHQB",
       platform::REG_QWORD_TYPE,
       {1, 0, 0, 0, 0, 0, 0, 0},
       u"'IsHQB' の取得に失敗しました"},
      {u"InstallDirectory",
       platform::REG_DWORD_TYPE,
       {1, 0, 0, 0},
       u"'InstallDirectory' のデータ型が不正です"},
      {u"DisplayName", platform::REG_BINARY_TYPE, {0x41, 0}, u"'DisplayName' のデータ型が不正です"},
  };
  for (const auto& c : cases) {
    // Each case gets a registry of its own, which stands in for the fixture's until the iteration
    // ends.
    FakeRegistry broken;
    platform::ScopedService<platform::IRegistry> use(broken);
    RegisterSystem(broken, u"GOOD");
    RegisterSystem(broken, u"BAD");
    broken.SetValue(UninstallEntry(u"BAD"), c.name, c.type, c.data, View::Wow32);
    EXPECT_THAT([&] { DotNetSysArray(); }, Raises<ERegistryException>(c.message))
        << "built with " << StringToUtf8(c.message);
    // The exception leaves the build halfway through, and the keys open at that point must still
    // be closed.
    EXPECT_EQ(broken.OpenHandles(), 0) << StringToUtf8(c.message);

    // Nothing was kept: once the value is mended, the next call builds the table.
    if (String(c.name) == u"IsHQB") {
      // The value is replaced by one of the type its reader expects: a number for IsHQB, a string
      // for the others.
      broken.SetDword(UninstallEntry(u"BAD"), c.name, 0, View::Wow32);
    } else {
      broken.SetString(UninstallEntry(u"BAD"), c.name, u"mended", platform::REG_SZ_TYPE,
                       View::Wow32);
    }
    EXPECT_EQ(DotNetSysArray()->Count(), 2);
    // Without this the next iteration would get the kept table back, and its broken value would
    // never be read.
    FreeDotNetSysArray();
  }
}

// The second call returns the same pointer without reading the registry again, so LATER stays
// unknown until the table is freed.
TEST_F(RegisteredSystems, TheProcessWideTableIsBuiltOnceAndKept) {
  Register(u"DR4DD");
  TQorDotNetSysArray* first = DotNetSysArray();
  Register(u"LATER");
  EXPECT_EQ(DotNetSysArray(), first);
  EXPECT_EQ(first->QorSysInfo(u"LATER"), nullptr);
  EXPECT_EQ(first->Count(), 1);
}

TEST_F(RegisteredSystems, TypedAccessRefusesForeignObjects) {
  Register(u"DR4DD");
  TQorDotNetSysArray table;
  // The base class's Add is named explicitly to put in objects the typed table would not hold.
  // Index 1 is then null and passes through as null, index 2 is a plain TObject and fails the
  // cast, and index 3 is past the end.
  table.TssArray::Add(nullptr);
  auto* foreign = new TObject;
  table.TssArray::Add(foreign);
  EXPECT_EQ(table.GetObject(1), nullptr);
  EXPECT_THROW(table.GetObject(2), EInvalidCast);
  EXPECT_THROW(table.GetObject(3), EListError);
  EXPECT_EQ(table.QorSysInfo(u"DR4DD"), table.GetObject(0));
}

// The command is put in single quotes, followed by a space and the parameter as it stands. The
// space remains when there is no parameter, and an apostrophe inside the command is not escaped.
TEST(TQorDotNetSysInfo, ExecCmdQuotesTheCommandOnly) {
  FakeRegistry registry;
  platform::ScopedService<platform::IRegistry> use(registry);
  RegisterSystem(registry, u"A", {{u"Command", u"C:\\App\\app.exe"}, {u"Parameter", u"/s"}}, u"");
  RegisterSystem(registry, u"B", {{u"Command", u"C:\\My App\\a'b.exe"}}, u"");
  TQorDotNetSysArray table;
  EXPECT_EQ(table.QorSysInfo(u"A")->ExecCmd(), u"'C:\\App\\app.exe' /s");
  EXPECT_EQ(table.QorSysInfo(u"B")->ExecCmd(), u"'C:\\My App\\a'b.exe' ");
  EXPECT_EQ(TQorDotNetSysInfo().ExecCmd(), u"'' ");
}

// The separator is added only where the directory lacks one, so both spellings of C:\App lead to
// the same file. An empty directory still gets it, which gives a path from the root.
TEST_F(RegisteredSystems, IsInstalledLooksForTheSetupMarkerFileInTheInstallDirectory) {
  struct Case {
    const char16_t* app_dir;
    const char16_t* tested;
  } cases[] = {
      {u"C:\\App", u"C:\\App\\QORSetup.ini"},
      {u"C:\\App\\", u"C:\\App\\QORSetup.ini"},
      {u"", u"\\QORSetup.ini"},
  };
  RegisterEach(cases, u"InstallDirectory", &Case::app_dir);
  TQorDotNetSysArray table;
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    // A new file system per case keeps Asked() down to this case's single query.
    FakeFileSystem case_files;
    platform::ScopedService<platform::IFileSystem> use(case_files);
    EXPECT_FALSE(table.GetObject(i)->IsInstalled());
    EXPECT_THAT(case_files.Asked(), ElementsAre(cases[i].tested));
    case_files.AddFile(cases[i].tested);
    // The same entry changes its answer once the file exists, so the result is looked up on each
    // call and not stored with the table.
    EXPECT_TRUE(table.GetObject(i)->IsInstalled());
  }
}

TEST_F(RegisteredSystems, AFolderNamedLikeTheMarkerDoesNotCount) {
  Register(u"DR4DD");
  Set(u"DR4DD", u"InstallDirectory", u"C:\\App");
  files.AddDirectory(u"C:\\App\\QORSetup.ini");
  // The fixture's constructor has freed the process-wide table, so this call builds it from the
  // entry registered above.
  EXPECT_FALSE(DotNetSysArray()->QorSysInfo(u"DR4DD")->IsInstalled());
}

// A drive keeps its letter case and loses the path after the colon; a network path is cut after
// server and share. Paths that name neither give an empty string.
TEST_F(RegisteredSystems, InstDrvIsTheDriveOrTheShare) {
  struct Case {
    const char16_t* app_dir;
    const char16_t* drive;
  } cases[] = {
      {u"C:\\App", u"C:"},
      {u"d:", u"d:"},
      {u"\\\\server\\share\\QOR\\DR4", u"\\\\server\\share"},
      {u"\\\\server\\share", u"\\\\server\\share"},
      {u"\\App", u""},
      {u"App", u""},
      {u"", u""},
  };
  RegisterEach(cases, u"InstallDirectory", &Case::app_dir);
  TQorDotNetSysArray table;
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    EXPECT_EQ(table.GetObject(i)->InstDrv(), cases[i].drive) << StringToUtf8(cases[i].app_dir);
  }
}

}  // namespace
