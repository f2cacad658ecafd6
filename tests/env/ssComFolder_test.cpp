/*
 * Runs TssCommonFolder against fake libraries, environment, registry, files and version services
 * to check where its folder paths come from. A test scripts the answers and constructs the object,
 * which searches for the folder library at once, then compares the paths returned and the requests
 * the fakes recorded. The scripted exports carry no context, so they reach the running test's
 * answers through a file-level pointer that the fixture sets and clears. The process-wide instance
 * is freed before the fakes go in and again before they go away, because its library handle
 * belongs to the service that loaded it.
 */
#include "env/ssComFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ssExcept.h"
#include "platform/CodePage.h"
#include "platform/Seam.h"
#include "support/FakeServices.h"
#include "support/Matchers.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using View = FakeRegistry::View;

constexpr char16_t kProgramFilesX86[] = u"C:\\Program Files (x86)";
// Second place searched. It has to start with kProgramFilesX86, because the path is built from the
// Program Files folder the fixture sets.
constexpr char16_t kUnderProgramFiles[] =
    u"C:\\Program Files (x86)\\QOR\\Shared Files\\QOR3FLDR.DLL";
constexpr char16_t kBroken[] = u"共通ＤＬＬの環境が壊れています：";
using platform::CSIDL_PROGRAM_FILES_ID;

// The answers of a scripted folder library: each export returns the ANSI text set for it, null
// when none is set.
struct FolderLibraryScript {
  // Keyed by export name. An entry holding an empty string answers with an empty text, while an
  // erased entry answers null, so the two cases can be tested apart.
  std::map<std::string, std::string> answers;
  std::map<std::string, int> calls;
  std::string addPath;
};
// Not owned. It points at the running fixture's member, and Answer follows it without a check, so
// the exports may be called only while a ComFolderTest exists.
FolderLibraryScript* script = nullptr;

constexpr const char* kFolderExports[] = {
    "QOR_GetBinFolder",    "QOR_GetDataFolder",        "QOR_GetTempFolder",
    "QOR_GetSharedFolder", "QOR_GetCompanyRootFolder", "QOR_GetMyDocumentsFolder",
};

// The pointer returned belongs to the map entry, so it is good until a test changes or erases that
// answer; the caller has to copy the text before then.
const char* Answer(const char* name) {
  ++script->calls[name];
  const auto found = script->answers.find(name);
  return found == script->answers.end() ? nullptr : found->second.c_str();
}

// These exports get no argument that says which folder is wanted, so a separate function is
// instantiated for each index and carries its name that way.
template <size_t N>
const char* DR4_WINAPI FolderExport() {
  return Answer(kFolderExports[N]);
}

const char* DR4_WINAPI AllUsersExport(const char* addPath) {
  script->addPath = addPath;
  return Answer("QOR_GetAllUsersAppDataFolder");
}

template <size_t... N>
std::vector<FakeLibrary::Export> FolderExports(std::index_sequence<N...>) {
  return {{kFolderExports[N], ProcAddress(&FolderExport<N>)}...};
}

// Makes the process-wide instance absent before the fakes are installed, so that one made by an
// earlier test is freed through the services it was made with.
struct NoProcessWideInstance {
  NoProcessWideInstance() { FreeCommonFolder(); }
};

// Base classes are constructed in the order listed, so FreeCommonFolder runs while the earlier
// services are still in place. Listing FakeServices first would free an old instance through the
// wrong library service.
class ComFolderTest : public testing::Test, private NoProcessWideInstance, protected FakeServices {
 protected:
  // The default system is a 32-bit process on 64-bit Windows 6.1 with the system libraries present
  // but no folder library. Tests that need one call InstallFolderLibrary before they construct the
  // object, since the search runs in its constructor.
  ComFolderTest() {
    script = &folders;
    libraries
        .Add(u"KERNEL32.DLL",
             {"GetVersionExW", "IsWow64Process", "VerifyVersionInfoW", "VerSetConditionMask"})
        .Add(u"SHFolder.DLL", {"SHGetFolderPathW"})
        .Add(u"shell32.dll", {"SHGetKnownFolderPath"});
    environment.SetFolder(CSIDL_PROGRAM_FILES_ID, kProgramFilesX86);
    versions.Report(platform::VER_PLATFORM_WIN32_NT_ID, 6, 1).Wow64(true);
  }
  // The process-wide instance goes first, since it can hold a library open and would then be
  // counted as a leak.
  ~ComFolderTest() override {
    FreeCommonFolder();
    EXPECT_EQ(libraries.OpenHandles(), 0) << "a library was not released";
    EXPECT_EQ(registry.OpenHandles(), 0) << "a registry key was not closed";
    script = nullptr;
  }

  // A folder library at `path` exporting all seven functions but `lacking`.
  void InstallFolderLibrary(StringView path, const char* lacking = nullptr) {
    std::vector<FakeLibrary::Export> exports =
        FolderExports(std::make_index_sequence<std::size(kFolderExports)>());
    exports.emplace_back("QOR_GetAllUsersAppDataFolder", ProcAddress(&AllUsersExport));
    // Without a lacking name the predicate is false for each entry and all seven stay. The null
    // test has to come before strcmp, which must not get a null pointer.
    std::erase_if(exports, [&](const FakeLibrary::Export& entry) {
      return lacking && std::strcmp(entry.first, lacking) == 0;
    });
    libraries.Add(path, exports);
  }

  // The folder-library loads asked for, in order.
  std::vector<String> FolderLibraryAttempts() const {
    std::vector<String> attempts;
    for (const String& name : libraries.Asked()) {
      if (name.ends_with(u"QOR3FLDR.DLL")) attempts.push_back(name);
    }
    return attempts;
  }

  FolderLibraryScript folders;
};

TEST_F(ComFolderTest, WithoutALibraryTheFoldersAreEmptyAfterThreeAttempts) {
  TssCommonFolder folder(u"");
  // Checked before a folder is read, as the search belongs to the constructor. No COMSPEC is set
  // here, so the third attempt falls back to drive C.
  EXPECT_THAT(FolderLibraryAttempts(),
              ElementsAre(u"QOR3FLDR.DLL", kUnderProgramFiles, u"C:\\QOR\\QOR3FLDR.DLL"));
  EXPECT_EQ(folder.BinFolder(), u"");
  EXPECT_EQ(folder.DataFolder(), u"");
  EXPECT_EQ(folder.TempFolder(), u"");
  EXPECT_EQ(folder.SharedFolder(), u"");
  EXPECT_EQ(folder.CompanyRootFolder(), u"");
  EXPECT_EQ(folder.MyDocumentsFolder(), u"C:\\");
  EXPECT_EQ(folder.GetAllUsersAppDataFolder(u"Sub"), u"");
}

TEST_F(ComFolderTest, TheFirstAttemptThatLoadsWins) {
  struct Case {
    const char16_t* installedAt;
    std::vector<String> attempts;
  };
  const Case cases[] = {
      {u"QOR3FLDR.DLL", {u"QOR3FLDR.DLL"}},
      {kUnderProgramFiles, {u"QOR3FLDR.DLL", kUnderProgramFiles}},
      {u"C:\\QOR\\QOR3FLDR.DLL", {u"QOR3FLDR.DLL", kUnderProgramFiles, u"C:\\QOR\\QOR3FLDR.DLL"}},
  };
  for (const Case& c : cases) {
    FakeLibrary caseLibraries;
    caseLibraries.Add(u"SHFolder.DLL", {"SHGetFolderPathW"});
    // Assigning into the fixture's fake keeps it installed as the service but forgets the exports
    // and requests of the case before. No folder object may hold a handle at this point, or its
    // release would meet the new state.
    libraries = caseLibraries;
    InstallFolderLibrary(c.installedAt);
    folders.answers["QOR_GetBinFolder"] = "C:\\QOR\\Bin";
    {
      TssCommonFolder folder(u"");
      EXPECT_EQ(folder.BinFolder(), u"C:\\QOR\\Bin") << StringToUtf8(c.installedAt);
      EXPECT_EQ(FolderLibraryAttempts(), c.attempts) << StringToUtf8(c.installedAt);
    }
    EXPECT_EQ(libraries.OpenHandles(), 0) << "released with the object";
  }
}

TEST_F(ComFolderTest, TheThirdAttemptLooksOnTheCommandInterpretersDrive) {
  struct Case {
    const char* name;
    std::vector<std::pair<String, String>> variables;
    const char16_t* attempt;
  };
  // 3 + 260 = 263 characters, more than the 255 the buffer takes, so the value is treated as
  // absent and ComSpec is read next.
  const String tooLong = u"e:\\" + String(260, u'x');
  // The drive letter is raised to upper case. The fake environment keeps COMSPEC and ComSpec
  // apart, which lets the rows show that COMSPEC is asked first.
  const Case cases[] = {
      {"COMSPEC in lower case",
       {{u"COMSPEC", u"d:\\windows\\system32\\cmd.exe"}},
       u"D:\\QOR\\QOR3FLDR.DLL"},
      {"only ComSpec", {{u"ComSpec", u"e:\\cmd.exe"}}, u"E:\\QOR\\QOR3FLDR.DLL"},
      {"COMSPEC before ComSpec",
       {{u"COMSPEC", u"F:\\cmd.exe"}, {u"ComSpec", u"e:\\cmd.exe"}},
       u"F:\\QOR\\QOR3FLDR.DLL"},
      {"COMSPEC too long for its buffer",
       {{u"COMSPEC", tooLong}, {u"ComSpec", u"g:\\cmd.exe"}},
       u"G:\\QOR\\QOR3FLDR.DLL"},
      {"neither", {}, u"C:\\QOR\\QOR3FLDR.DLL"},
  };
  for (const Case& c : cases) {
    FakeEnvironment caseEnvironment;
    for (const auto& [name, value] : c.variables) caseEnvironment.SetVariable(name, value);
    const platform::ScopedService<platform::IEnvironment> useCase(caseEnvironment);
    // The library fake is shared by the cases and keeps adding to its record, so the loads of this
    // object are counted as a difference.
    const size_t before = libraries.Asked().size();
    TssCommonFolder folder(u"");
    EXPECT_EQ(libraries.Asked().back(), c.attempt) << c.name;
    EXPECT_EQ(libraries.Asked().size() - before, 4u) << c.name << ": SHFolder.DLL and 3 attempts";
    for (const auto& request : caseEnvironment.VariablesAsked()) {
      EXPECT_EQ(request.bufferSize, 255u) << c.name;
    }
  }
}

TEST_F(ComFolderTest, LibraryFoldersAreAskedAtEveryReadAndConvertedFromAnsi) {
  InstallFolderLibrary(u"QOR3FLDR.DLL");
  TssCommonFolder folder(u"");
  // GetDllMyDocumentsFolder stands here rather than MyDocumentsFolder, since that one would turn a
  // missing directory into a drive root and hide the raw answer.
  const std::pair<const char*, String (TssCommonFolder::*)()> readers[] = {
      {"QOR_GetBinFolder", &TssCommonFolder::BinFolder},
      {"QOR_GetDataFolder", &TssCommonFolder::DataFolder},
      {"QOR_GetTempFolder", &TssCommonFolder::TempFolder},
      {"QOR_GetSharedFolder", &TssCommonFolder::SharedFolder},
      {"QOR_GetCompanyRootFolder", &TssCommonFolder::CompanyRootFolder},
      {"QOR_GetMyDocumentsFolder", &TssCommonFolder::GetDllMyDocumentsFolder},
  };
  for (const auto& [function, read] : readers) {
    // The function name in the path makes the answers distinct, so a reader that calls the wrong
    // export is noticed; the Japanese part comes out wrong if the bytes are not converted from the
    // ANSI code page.
    const String first = u"C:\\会社\\" + Utf8ToString(function);
    folders.answers[function] = StringToAnsi(first);
    EXPECT_EQ((folder.*read)(), first) << function;
    folders.answers[function] = "D:\\Moved";
    EXPECT_EQ((folder.*read)(), u"D:\\Moved") << function << " is not cached";
    folders.answers.erase(function);
    EXPECT_EQ((folder.*read)(), u"") << function << " answering null";
    EXPECT_EQ(folders.calls[function], 3) << function;
  }
}

TEST_F(ComFolderTest, SettersOverrideTheLibraryUntilSetEmpty) {
  InstallFolderLibrary(u"QOR3FLDR.DLL");
  folders.answers["QOR_GetBinFolder"] = "C:\\QOR\\Bin";
  folders.answers["QOR_GetDataFolder"] = "C:\\QOR\\Data";
  TssCommonFolder folder(u"");
  folder.SetBinFolder(u"E:\\MyBin");
  folder.SetDataFolder(u"E:\\MyData");
  EXPECT_EQ(folder.BinFolder(), u"E:\\MyBin");
  EXPECT_EQ(folder.DataFolder(), u"E:\\MyData");
  // operator[] adds a zero for a name not yet called, so the sum is 0 only if neither export was
  // reached.
  EXPECT_EQ(folders.calls["QOR_GetBinFolder"] + folders.calls["QOR_GetDataFolder"], 0);
  // An empty string means no override, so an empty path cannot itself be set as one.
  folder.SetBinFolder(u"");
  folder.SetDataFolder(u"");
  EXPECT_EQ(folder.BinFolder(), u"C:\\QOR\\Bin");
  EXPECT_EQ(folder.DataFolder(), u"C:\\QOR\\Data");
}

TEST_F(ComFolderTest, RegistryValuesUnderRegKeyOverrideFourFolders) {
  InstallFolderLibrary(u"QOR3FLDR.DLL");
  for (const char* function : kFolderExports) folders.answers[function] = "C:\\FromLibrary";
  const String key = u"SOFTWARE\\QOR\\Folders";
  // The overrides are read from the 32-bit view. DataFolder has the expandable type to show that
  // it is accepted like plain text; its value holds no variable to expand.
  registry.SetString(key, u"CompanyRootFolder", u"R:\\Root", platform::REG_SZ_TYPE, View::Wow32)
      .SetString(key, u"BinFolder", u"R:\\Bin", platform::REG_SZ_TYPE, View::Wow32)
      .SetString(key, u"DataFolder", u"R:\\Data", platform::REG_EXPAND_SZ_TYPE, View::Wow32)
      .SetString(key, u"TempFolder", u"R:\\Temp", platform::REG_SZ_TYPE, View::Wow32)
      .SetString(key, u"SharedFolder", u"R:\\Shared", platform::REG_SZ_TYPE, View::Wow32);
  TssCommonFolder folder(key);
  EXPECT_EQ(folder.CompanyRootFolder(), u"R:\\Root");
  EXPECT_EQ(folder.BinFolder(), u"R:\\Bin");
  EXPECT_EQ(folder.DataFolder(), u"R:\\Data");
  EXPECT_EQ(folder.TempFolder(), u"R:\\Temp");
  EXPECT_EQ(folder.SharedFolder(), u"C:\\FromLibrary") << "the shared folder has no override";

  TssCommonFolder missingKey(u"SOFTWARE\\QOR\\Nothing");
  EXPECT_EQ(missingKey.BinFolder(), u"C:\\FromLibrary");
}

TEST_F(ComFolderTest, ARegistryOverrideThatIsNotTextFailsConstructionAndReleasesTheLibrary) {
  InstallFolderLibrary(u"QOR3FLDR.DLL");
  registry.SetDword(u"SOFTWARE\\QOR\\Folders", u"DataFolder", 1, View::Wow32);
  // The destructor does not run for an object whose constructor throws, so a library loaded by
  // then must be released on another path; the zero count below checks that.
  EXPECT_THROW(TssCommonFolder folder(u"SOFTWARE\\QOR\\Folders"), ERegistryException);
  EXPECT_EQ(libraries.OpenHandles(), 0);
}

TEST_F(ComFolderTest, AMissingExportRaisesTheBrokenEnvironmentMessageAndLeavesTheObjectUsable) {
  InstallFolderLibrary(u"QOR3FLDR.DLL", "QOR_GetTempFolder");
  folders.answers["QOR_GetBinFolder"] = "C:\\QOR\\Bin";
  TssCommonFolder folder(u"");
  EXPECT_EQ(folder.BinFolder(), u"C:\\QOR\\Bin");
  EXPECT_THAT([&] { folder.TempFolder(); },
              Raises<Exception>(String(kBroken) + u"QOR_GetTempFolder"));
  EXPECT_EQ(folder.BinFolder(), u"C:\\QOR\\Bin");
  // An override answers without the library.
  folder.SetDataFolder(u"E:\\Data");
  EXPECT_EQ(folder.DataFolder(), u"E:\\Data");
}

TEST_F(ComFolderTest, AllUsersFolderPassesItsArgumentAsAnsi) {
  InstallFolderLibrary(u"QOR3FLDR.DLL");
  folders.answers["QOR_GetAllUsersAppDataFolder"] = StringToAnsi(u"C:\\ProgramData\\会社\\ＤＲ４");
  {
    TssCommonFolder folder(u"");
    EXPECT_EQ(folder.GetAllUsersAppDataFolder(u"ＤＲ４"), u"C:\\ProgramData\\会社\\ＤＲ４");
    EXPECT_EQ(folders.addPath, StringToAnsi(u"ＤＲ４"));
  }

  FakeLibrary lacking;
  lacking.Add(u"SHFolder.DLL", {"SHGetFolderPathW"});
  // The folder object above has to be gone before this, as its handle is counted in the fake that
  // is overwritten.
  libraries = lacking;
  InstallFolderLibrary(u"QOR3FLDR.DLL", "QOR_GetAllUsersAppDataFolder");
  TssCommonFolder broken(u"");
  EXPECT_THAT([&] { broken.GetAllUsersAppDataFolder(u""); },
              Raises<Exception>(String(kBroken) + u"QOR_GetAllUsersAppDataFolder"));
}

TEST_F(ComFolderTest, MyDocumentsFallsBackToTheRootOfItsDrive) {
  InstallFolderLibrary(u"QOR3FLDR.DLL");
  files.AddDirectory(u"C:\\Users\\Taro\\Documents");
  TssCommonFolder folder(u"");
  // The only directory that exists is the one added above. D:\Nowhere\Documents is missing and
  // becomes D:\, and the empty answer, which names no drive, becomes C:\.
  const std::pair<const char*, String> cases[] = {
      {"C:\\Users\\Taro\\Documents", u"C:\\Users\\Taro\\Documents"},
      {"D:\\Nowhere\\Documents", u"D:\\"},
      {"", u"C:\\"},
  };
  for (const auto& [answer, expected] : cases) {
    folders.answers["QOR_GetMyDocumentsFolder"] = answer;
    EXPECT_EQ(folder.MyDocumentsFolder(), expected) << answer;
  }
}

TEST_F(ComFolderTest, SpecialFoldersComeFromSHFolderAndAnyFailureIsEmpty) {
  TssCommonFolder folder(u"");
  environment.SetFolder(0x2B, u"C:\\Program Files (x86)\\Common Files");
  EXPECT_EQ(folder.GetSpecialFolder(0x2B), u"C:\\Program Files (x86)\\Common Files");
  EXPECT_EQ(environment.FoldersAsked().back().second,
            libraries.ProcOf(u"SHFolder.DLL", "SHGetFolderPathW"));
  EXPECT_EQ(folder.GetSpecialFolder(0x05), u"") << "a failed call";
  EXPECT_EQ(folder.ProgramFilesFolder(), kProgramFilesX86);
  EXPECT_EQ(environment.FoldersAsked().back().first, CSIDL_PROGRAM_FILES_ID);

  // First SHFolder.DLL is present with just the ANSI export, then it is absent. The existing
  // object meets both because it loads the library at the call and not at construction.
  for (const bool withLibrary : {true, false}) {
    FakeLibrary without;
    if (withLibrary) without.Add(u"SHFolder.DLL", {"SHGetFolderPathA"});
    const platform::ScopedService<platform::ILibrary> useWithout(without);
    EXPECT_EQ(folder.GetSpecialFolder(0x2B), u"");
    EXPECT_EQ(without.OpenHandles(), 0);
  }
}

TEST_F(ComFolderTest, ProgramFilesX64OnA32BitSystemIsTheProgramFilesFolder) {
  versions.Wow64(false);
  TssCommonFolder folder(u"");
  const size_t asked = libraries.Asked().size();
  EXPECT_EQ(folder.ProgramFilesFolderX64(), kProgramFilesX86);
  EXPECT_THAT(std::vector<String>(libraries.Asked().begin() + asked, libraries.Asked().end()),
              ElementsAre(u"KERNEL32.DLL", u"KERNEL32.DLL", u"SHFolder.DLL"))
      << "the version snapshot, the 64-bit question and the Program Files folder only";
}

TEST_F(ComFolderTest, ProgramFilesX64TriesItsFourSourcesInOrder) {
  constexpr char16_t kKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  struct Case {
    const char* name;
    std::optional<String> knownFolder;
    const char16_t* programW6432;   // null: not set
    const char16_t* registryValue;  // null: not set
    const char16_t* systemDrive;    // null: not set
    String expected;
  };
  // Each row takes away the source that won the row before. Sources further down stay set, so a
  // wrong order gives a different path; with SystemDrive alone, F: becomes F:\Program Files.
  const Case cases[] = {
      {"known folder", u"C:\\Program Files", u"D:\\PF", u"E:\\PF", u"F:", u"C:\\Program Files"},
      {"ProgramW6432", std::nullopt, u"D:\\PF", u"E:\\PF", u"F:", u"D:\\PF"},
      {"registry, 64-bit view", std::nullopt, nullptr, u"E:\\PF", u"F:", u"E:\\PF"},
      {"SystemDrive", std::nullopt, nullptr, nullptr, u"F:", u"F:\\Program Files"},
      {"nothing", std::nullopt, nullptr, nullptr, nullptr, u""},
  };
  TssCommonFolder folder(u"");
  for (const Case& c : cases) {
    FakeEnvironment caseEnvironment;
    caseEnvironment.SetKnownFolder(c.knownFolder);
    if (c.programW6432) caseEnvironment.SetVariable(u"ProgramW6432", c.programW6432);
    if (c.systemDrive) caseEnvironment.SetVariable(u"SystemDrive", c.systemDrive);
    FakeRegistry caseRegistry;
    // A decoy present in each row: reading the 32-bit view by mistake would yield the x86 folder,
    // also in the rows where the native view has no value.
    caseRegistry.SetString(kKey, u"ProgramFilesDir", u"C:\\Program Files (x86)",
                           platform::REG_SZ_TYPE, View::Wow32);
    if (c.registryValue) {
      caseRegistry.SetString(kKey, u"ProgramFilesDir", c.registryValue, platform::REG_SZ_TYPE,
                             View::Native);
    }
    const platform::ScopedService<platform::IEnvironment> useEnvironment(caseEnvironment);
    const platform::ScopedService<platform::IRegistry> useRegistry(caseRegistry);
    EXPECT_EQ(folder.ProgramFilesFolderX64(), c.expected) << c.name;
    ASSERT_EQ(caseEnvironment.KnownFoldersAsked().size(), 1u) << c.name;
    const platform::TGUID& asked = caseEnvironment.KnownFoldersAsked()[0].first;
    EXPECT_EQ(asked.D1, 0x6D809377u) << c.name;
    EXPECT_EQ(asked.D4[7], 0x0E) << c.name;
    EXPECT_EQ(caseEnvironment.KnownFoldersAsked()[0].second,
              libraries.ProcOf(u"shell32.dll", "SHGetKnownFolderPath"));
    for (const auto& request : caseEnvironment.VariablesAsked()) {
      EXPECT_EQ(request.bufferSize, 260u) << c.name;
    }
    EXPECT_EQ(caseRegistry.OpenHandles(), 0) << c.name;
  }
}

TEST_F(ComFolderTest, ProgramFilesX64FallsThroughAFailingKnownFolderQuery) {
  TssCommonFolder folder(u"");
  environment.ThrowOnKnownFolder().SetVariable(u"ProgramW6432", u"D:\\PF");
  EXPECT_EQ(folder.ProgramFilesFolderX64(), u"D:\\PF");
  FakeLibrary noShell32;
  // IsWow64Process has to be there, since without it the system would pass for 32-bit and
  // ProgramFilesFolderX64 would return the Program Files folder before it reaches shell32.dll.
  noShell32.Add(u"KERNEL32.DLL", {"IsWow64Process"});
  const platform::ScopedService<platform::ILibrary> useNoShell32(noShell32);
  EXPECT_EQ(folder.ProgramFilesFolderX64(), u"D:\\PF");
  EXPECT_EQ(noShell32.OpenHandles(), 0);
}

TEST_F(ComFolderTest, CommonFolderIsOneInstanceUntilReplacedOrFreed) {
  InstallFolderLibrary(u"QOR3FLDR.DLL");
  TssCommonFolder* first = CommonFolder();
  EXPECT_EQ(CommonFolder(), first);
  EXPECT_EQ(libraries.OpenHandles(), 1);

  auto replacement = std::make_unique<TssCommonFolder>(u"");
  // SetObject does not free the instance it replaces, so both objects hold a library until first
  // is deleted.
  TssCommonFolder::SetObject(replacement.get());
  EXPECT_EQ(CommonFolder(), replacement.get());
  // The replaced instance lives on; its owner here frees it.
  delete first;
  EXPECT_EQ(libraries.OpenHandles(), 1);

  // release gives up ownership, because FreeCommonFolder deletes the instance; with the unique_ptr
  // still owning it, it would be deleted twice.
  TssCommonFolder::SetObject(replacement.release());
  FreeCommonFolder();
  EXPECT_EQ(libraries.OpenHandles(), 0) << "freeing the instance releases its library";
  TssCommonFolder* fresh = CommonFolder();
  EXPECT_NE(fresh, nullptr);
}

}  // namespace
