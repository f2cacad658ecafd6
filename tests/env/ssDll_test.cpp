/*
 * Checks how TssDll finds, holds and releases a library and how it reports failures. The fixture
 * puts a fake common folder and a fake library service in place and gives the component a bare
 * library name; a test then installs the library at some path, calls Load and looks functions up.
 * Failures are observed on two channels, the flag from isLoadErr and the event, whose senders
 * collect in a list. The record of names asked for shows the search order, and the count of open
 * handles shows that what was loaded is released.
 */
#include "env/ssDll.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/ssExcept.h"
#include "platform/CodePage.h"
#include "platform/Seam.h"
#include "support/FakeCommonFolder.h"
#include "support/FakeLibrary.h"

namespace {

using testing::ElementsAre;

constexpr char16_t kInExeFolder[] = u"C:\\App\\qor3fmt.DLL";
constexpr char16_t kInBinFolder[] = u"C:\\QOR\\Bin\\qor3fmt.DLL";

class DllTest : public testing::Test {
 protected:
  DllTest() {
    libraries.SetExeFileName(u"C:\\App\\DR4Recovery.exe");
    dll.SetOnError([this](TObject* Sender) { errors.push_back(Sender); });
    dll.SetDllName(u"qor3fmt.DLL");
  }
  ~DllTest() override {
    dll.Unload();
    EXPECT_EQ(libraries.OpenHandles(), 0) << "a library was not released";
  }

  // Members are destroyed in reverse order, so dll goes while the library service and the common
  // folder are still in place.
  ScopedCommonFolder common{u"C:\\QOR\\Bin"};
  FakeLibrary libraries;
  platform::ScopedService<platform::ILibrary> use_libraries{libraries};
  TssDll dll{nullptr};
  std::vector<TObject*> errors;
};

TEST_F(DllTest, ABareNameIsSearchedBesideTheProgramThenInTheBinFolderThenBySystem) {
  struct Case {
    std::vector<const char16_t*> installed;
    std::vector<String> attempts;
  };
  // Each row removes the library from the place that won before, so the search goes one step
  // further.
  const Case cases[] = {
      {{kInExeFolder, kInBinFolder, u"qor3fmt.DLL"}, {kInExeFolder}},
      {{kInBinFolder, u"qor3fmt.DLL"}, {kInExeFolder, kInBinFolder}},
      {{u"qor3fmt.DLL"}, {kInExeFolder, kInBinFolder, u"qor3fmt.DLL"}},
  };
  for (const Case& c : cases) {
    FakeLibrary caseLibraries;
    caseLibraries.SetExeFileName(u"C:\\App\\DR4Recovery.exe");
    for (const char16_t* name : c.installed) caseLibraries.Add(name, {"ssFmtDisk"});
    const platform::ScopedService<platform::ILibrary> useCase(caseLibraries);
    EXPECT_TRUE(dll.Load());
    EXPECT_FALSE(dll.isLoadErr());
    EXPECT_EQ(caseLibraries.Asked(), c.attempts);
    dll.Unload();
    EXPECT_EQ(caseLibraries.OpenHandles(), 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(DllTest, ALibraryFoundNowhereIsReportedByFlagAndEvent) {
  EXPECT_FALSE(dll.Load());
  EXPECT_TRUE(dll.isLoadErr());
  EXPECT_THAT(errors, ElementsAre(&dll));
  EXPECT_THAT(libraries.Asked(), ElementsAre(kInExeFolder, kInBinFolder, u"qor3fmt.DLL"));
  EXPECT_EQ(dll.GetFuncAddress("ssFmtDisk"), nullptr);
}

TEST_F(DllTest, ANameWithAFolderMakesExactlyOneAttempt) {
  // A drive-relative name counts as having a folder too, although it has no backslash. For these
  // names the Bin folder is not even read.
  for (const char16_t* name : {u"D:\\Libs\\qor3fmt.DLL", u"D:qor3fmt.DLL", u"Libs\\qor3fmt.DLL"}) {
    FakeLibrary caseLibraries;
    const platform::ScopedService<platform::ILibrary> useCase(caseLibraries);
    dll.SetDllName(name);
    EXPECT_FALSE(dll.Load());
    EXPECT_THAT(caseLibraries.Asked(), ElementsAre(name));
  }
  EXPECT_EQ(common.Folder().BinFolderReads(), 0);
}

TEST_F(DllTest, AnEmptyBinFolderGivesARootPath) {
  common.Folder().SetBinFolder(u"");
  dll.Load();
  // The path is joined as folder, backslash, name, so an empty folder leaves the leading
  // backslash.
  EXPECT_THAT(libraries.Asked(), ElementsAre(kInExeFolder, u"\\qor3fmt.DLL", u"qor3fmt.DLL"));
}

TEST_F(DllTest, AnExceptionOfTheCommonFoldersPassesOn) {
  common.Folder().Break();
  EXPECT_THROW(dll.Load(), Exception);
}

TEST_F(DllTest, LoadingAgainReleasesTheLibraryLoadedBefore) {
  libraries.Add(kInExeFolder, {"ssFmtDisk"});
  EXPECT_TRUE(dll.Load());
  EXPECT_TRUE(dll.Load());
  EXPECT_EQ(libraries.LoadedCount(), 2);
  // Two loads and one open handle: the first was released.
  EXPECT_EQ(libraries.OpenHandles(), 1);
}

TEST_F(DllTest, SettingTheSameNameKeepsTheLibraryAnotherReleasesIt) {
  libraries.Add(kInExeFolder, {"ssFmtDisk"});
  ASSERT_TRUE(dll.Load());
  dll.SetDllName(u"qor3fmt.DLL");
  EXPECT_EQ(libraries.OpenHandles(), 1);
  EXPECT_NE(dll.GetFuncAddress("ssFmtDisk"), nullptr);

  // Raises the flag on purpose, so that the check after the renaming shows it cleared.
  EXPECT_EQ(dll.GetFuncAddress("ssFmtDlgMissing"), nullptr);
  ASSERT_TRUE(dll.isLoadErr());
  // The comparison is exact: another case is another name.
  dll.SetDllName(u"QOR3FMT.DLL");
  EXPECT_EQ(libraries.OpenHandles(), 0);
  EXPECT_FALSE(dll.isLoadErr());
  EXPECT_EQ(dll.DllName(), u"QOR3FMT.DLL");
}

TEST_F(DllTest, FunctionLookUpSetsAndClearsTheErrorFlag) {
  EXPECT_EQ(dll.GetFuncAddress("ssFmtDisk"), nullptr) << "nothing loaded";
  EXPECT_TRUE(dll.isLoadErr());
  EXPECT_THAT(errors, ElementsAre(&dll));

  const AnsiString japaneseName = StringToAnsi(u"書式設定");
  // The export table holds ANSI bytes, so the Japanese name is converted before it is added.
  libraries.Add(kInExeFolder, {"ssFmtDisk", japaneseName.c_str()});
  ASSERT_TRUE(dll.Load());
  EXPECT_EQ(dll.GetFuncAddress("ssFmtDisk"), libraries.ProcOf(kInExeFolder, "ssFmtDisk"));
  EXPECT_FALSE(dll.isLoadErr());
  EXPECT_EQ(dll.GetFuncAddress(u"ssFmtDlg"), nullptr);
  EXPECT_TRUE(dll.isLoadErr());
  // One error from the look-up before loading and one from the missing ssFmtDlg; the successful
  // calls add none.
  EXPECT_EQ(errors.size(), 2u);
  // The wide form looks the name up in the ANSI code page.
  EXPECT_EQ(dll.GetFuncAddress(u"書式設定"), libraries.ProcOf(kInExeFolder, japaneseName.c_str()));
  EXPECT_FALSE(dll.isLoadErr());
}

TEST_F(DllTest, NoFunctionNameFindsNothingInEitherForm) {
  libraries.Add(kInExeFolder, {"ssFmtDisk"});
  ASSERT_TRUE(dll.Load());
  // The casts choose the overload, since a bare nullptr would fit both.
  const struct Case {
    const char* form;
    std::function<platform::LibProc()> lookUp;
  } cases[] = {
      {"ANSI", [&] { return dll.GetFuncAddress(static_cast<const char*>(nullptr)); }},
      {"UTF-16", [&] { return dll.GetFuncAddress(static_cast<const char16_t*>(nullptr)); }},
  };
  for (const auto& c : cases) {
    // A successful look-up first clears the flag, so the failure seen below comes from the null
    // name and not from the case before.
    ASSERT_NE(dll.GetFuncAddress("ssFmtDisk"), nullptr);
    ASSERT_FALSE(dll.isLoadErr());
    errors.clear();
    EXPECT_EQ(c.lookUp(), nullptr) << c.form;
    EXPECT_TRUE(dll.isLoadErr()) << c.form;
    EXPECT_THAT(errors, ElementsAre(&dll)) << c.form;
  }
}

TEST_F(DllTest, UnloadClearsTheErrorFlag) {
  dll.Load();
  ASSERT_TRUE(dll.isLoadErr());
  dll.Unload();
  EXPECT_FALSE(dll.isLoadErr());
}

TEST_F(DllTest, WithoutAnEventFailuresAreOnlyFlagged) {
  dll.SetOnError(nullptr);
  EXPECT_FALSE(dll.Load());
  EXPECT_TRUE(dll.isLoadErr());
  EXPECT_TRUE(errors.empty());
}

TEST_F(DllTest, DestroyingTheComponentOrItsOwnerReleasesTheLibrary) {
  libraries.Add(kInExeFolder, {"ssFmtDisk"});
  {
    TssDll alone(nullptr);
    alone.SetDllName(u"qor3fmt.DLL");
    ASSERT_TRUE(alone.Load());
    EXPECT_EQ(libraries.OpenHandles(), 1);
  }
  EXPECT_EQ(libraries.OpenHandles(), 0);

  auto* owner = new TComponent(nullptr);
  // Deleting the owner deletes this component as well, so the test must not delete it itself.
  auto* owned = new TssDll(owner);
  owned->SetDllName(u"qor3fmt.DLL");
  ASSERT_TRUE(owned->Load());
  delete owner;
  EXPECT_EQ(libraries.OpenHandles(), 0);
}

}  // namespace
