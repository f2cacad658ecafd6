// The unit tests' fakes against the conformance suites that the native services pass, so that
// what the unit tests prove with a fake holds for the real thing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CommonFolderConformance.h"
#include "platform/EnvironmentConformance.h"
#include "platform/FileSystemConformance.h"
#include "platform/LibraryConformance.h"
#include "platform/OSVersionConformance.h"
#include "platform/ProfileConformance.h"
#include "platform/RegistryConformance.h"
#include "support/FakeEnvironment.h"
#include "support/FakeFileSystem.h"
#include "support/FakeLibrary.h"
#include "support/FakeOSVersion.h"
#include "support/FakeProfile.h"
#include "support/FakeRegistry.h"
#include "support/FakeServices.h"

namespace {

// The folder library's answers for a company root of "D:\Company"; its binary folder can move.
std::string binFolder = "D:\\Company\\Bin";

const char* DR4_WINAPI BinFolder() {
  return binFolder.c_str();
}
const char* DR4_WINAPI DataFolder() {
  return "D:\\Company\\Data";
}
const char* DR4_WINAPI TempFolder() {
  return "D:\\Company\\Temp";
}
const char* DR4_WINAPI CompanyRootFolder() {
  return "D:\\Company";
}
const char* DR4_WINAPI AllUsersAppDataFolder(const char*) {
  return "C:\\ProgramData\\QOR\\DR4";
}

// The folder library's exports, all or all but "QOR_GetTempFolder".
std::vector<FakeLibrary::Export> FolderExports(bool lackingTempFolder) {
  std::vector<FakeLibrary::Export> exports = {
      {"QOR_GetBinFolder", ProcAddress(&BinFolder)},
      {"QOR_GetDataFolder", ProcAddress(&DataFolder)},
      {"QOR_GetCompanyRootFolder", ProcAddress(&CompanyRootFolder)},
      {"QOR_GetAllUsersAppDataFolder", ProcAddress(&AllUsersAppDataFolder)}};
  if (!lackingTempFolder) exports.emplace_back("QOR_GetTempFolder", ProcAddress(&TempFolder));
  return exports;
}

class FakeLibraryWorld {
 public:
  // Every library the suite loaded it released once.
  ~FakeLibraryWorld() { EXPECT_EQ(libraries_.OpenHandles(), 0); }

  platform::ILibrary& Library() { return libraries_; }
  String Root() const { return u"C:\\Test"; }

  void Install(StringView relative, bool lackingTempFolder) {
    Add(Root() + u"\\" + String(relative), lackingTempFolder);
  }
  void InstallBesideProgram() {
    const String exe = libraries_.ExeFileName();
    Add(exe.substr(0, exe.rfind(u'\\') + 1) + u"QOR3FLDR.DLL", false);
  }
  // The fake holds libraries only: any other file is as good as none.
  void WriteForeign(StringView) {}

 private:
  void Add(const String& path, bool lackingTempFolder) {
    libraries_.Add(path, FolderExports(lackingTempFolder));
  }

  FakeLibrary libraries_;
};

// Every service faked; the folder library found by the plain name stands for the system's search
// finding it beside the program.
class FakeCommonFolderWorld : private FakeServices {
 public:
  ~FakeCommonFolderWorld() {
    binFolder = "D:\\Company\\Bin";
    EXPECT_EQ(libraries.OpenHandles(), 0);
  }

  platform::ILibrary& Library() { return libraries; }
  void InstallBesideProgram(bool lackingTempFolder) {
    libraries.Add(u"QOR3FLDR.DLL", FolderExports(lackingTempFolder));
  }
  void InstallFamilyLibraryInBinFolder() {
    binFolder = "C:\\Family\\Bin";
    libraries.Add(u"C:\\Family\\Bin\\Family.DLL", FolderExports(true));
  }
};

class FakeEnvironmentWorld {
 public:
  platform::IEnvironment& Environment() { return environment_; }
  void Set(StringView name, StringView value) { environment_.SetVariable(name, value); }

 private:
  FakeEnvironment environment_;
};

// A 64-bit Windows 7 workstation with its first service pack. The fake answers whatever address
// it is given: any stands for the functions of "KERNEL32.DLL".
class FakeOSVersionWorld {
 public:
  FakeOSVersionWorld() {
    versions_.Report(platform::VER_PLATFORM_WIN32_NT_ID, 6, 1, 7601, u"Service Pack 1")
        .ServicePack(1, 0)
        .Suites(0x100)
        .Wow64(true);
  }

  platform::IOSVersion& Versions() { return versions_; }
  platform::LibProc Proc(const char*) { return ProcAddress(&CompanyRootFolder); }
  bool SixtyFourBit() const { return true; }

 private:
  FakeOSVersion versions_;
};

// Files in C:\\Test; the fake knows no folders, so writes to the missing one fail as told.
class FakeProfileWorld {
 public:
  FakeProfileWorld() { profiles_.FailWritesTo(InMissingFolder()); }

  platform::IProfile& Profile() { return profiles_; }
  String PathOf(StringView name) const { return u"C:\\Test\\" + String(name); }
  String InMissingFolder() const { return u"C:\\Test\\Missing\\a.ini"; }

 private:
  FakeProfile profiles_;
};

// The keys are added in the order the suite gives them; the fake keeps them in the registry's.
class FakeRegistryWorld {
 public:
  ~FakeRegistryWorld() { EXPECT_EQ(registry_.OpenHandles(), 0); }

  platform::IRegistry& Registry() { return registry_; }
  String Base() const { return u"Software\\DR4RecoveryTest"; }
  void Build(const std::vector<conformance::TestKey>& entries) {
    for (const auto& entry : entries) {
      const String path = Base() + u"\\" + entry.path;
      const auto view = entry.view32 ? FakeRegistry::View::Wow32 : FakeRegistry::View::Native;
      registry_.AddKey(path, view);
      for (const auto& value : entry.values) {
        registry_.SetValue(path, value.name, value.type, value.data, view);
      }
    }
  }

 private:
  FakeRegistry registry_;
};

// Files and folders under C:\Test.
class FakeFileSystemWorld {
 public:
  FakeFileSystemWorld() { Folder(u""); }

  platform::IFileSystem& Files() { return files_; }
  String Root() const { return u"C:\\Test"; }
  void File(StringView relative, std::string_view bytes) {
    files_.AddFile(InRoot(relative), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  void ReadOnly(StringView relative, bool on) { files_.SetReadOnly(InRoot(relative), on); }
  // The folder and each folder that holds it, up to the drive's root.
  void Folder(StringView relative) {
    const String path = InRoot(relative);
    files_.AddDirectory(u"C:\\");
    for (size_t slash = path.find(u'\\', 3); slash != String::npos;
         slash = path.find(u'\\', slash + 1)) {
      files_.AddDirectory(path.substr(0, slash));
    }
    files_.AddDirectory(path);
  }

 private:
  String InRoot(StringView relative) const {
    return relative.empty() ? Root() : Root() + u"\\" + String(relative);
  }

  FakeFileSystem files_;
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, LibraryConformance, FakeLibraryWorld);
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, OSVersionConformance, FakeOSVersionWorld);
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, ProfileConformance, FakeProfileWorld);
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, RegistryConformance, FakeRegistryWorld);
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, CommonFolderConformance, FakeCommonFolderWorld);
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, EnvironmentConformance, FakeEnvironmentWorld);
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, FileSystemConformance, FakeFileSystemWorld);
}  // namespace conformance
