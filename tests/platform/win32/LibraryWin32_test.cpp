// Library loading of the Windows build against the real loader: the conformance suite with the
// stand-in folder library, the search hardening and the executable's name.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Library.h"
#include "platform/LibraryConformance.h"
#include "platform/win32/Win32TestSupport.h"

namespace {

using platform::ILibrary;
using platform::LibHandle;
using win32test::ScopedCopy;
using win32test::ScopedVariable;
using win32test::StandInFolderLibrary;
using win32test::TempFolder;

ILibrary& Library() {
  return ILibrary::Native();
}

// The suite's folder is a temporary folder of the test's own.
class Win32LibraryWorld {
 public:
  ILibrary& Library() { return ILibrary::Native(); }
  String Root() const { return folder_.Text(); }
  void Install(StringView relative, bool lackingTempFolder) {
    copies_.push_back(
        std::make_unique<ScopedCopy>(StandInFolderLibrary(lackingTempFolder), InRoot(relative)));
  }
  void InstallBesideProgram() {
    copies_.push_back(std::make_unique<ScopedCopy>(
        StandInFolderLibrary(), win32test::ExePath().parent_path() / "QOR3FLDR.DLL"));
  }
  void WriteForeign(StringView relative) {
    testsupport::WriteFile(InRoot(relative), "MZ this is no shared object");
  }

 private:
  win32test::fs::path InRoot(StringView relative) const {
    return folder_.Path() / std::wstring(relative.begin(), relative.end());
  }

  TempFolder folder_;
  ScopedVariable root_{"QOR3FLDR_ROOT", "D:\\Company"};
  std::vector<std::unique_ptr<ScopedCopy>> copies_;
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, LibraryConformance, Win32LibraryWorld);
}  // namespace conformance

namespace {

class LibraryWin32Test : public testing::Test {
 protected:
  TempFolder folder;
  ScopedVariable root{"QOR3FLDR_ROOT", "D:\\Company"};
};

// Wine 8 keeps the current folder in the search after SetDllDirectoryW(L""), which real Windows
// takes out; only a non-empty library folder changes its search.
bool RunningOnWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The current folder for the scope.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const win32test::fs::path& folder) {
    GetCurrentDirectoryW(MAX_PATH + 1, saved_);
    SetCurrentDirectoryW(folder.c_str());
  }
  ~ScopedCurrentFolder() { SetCurrentDirectoryW(saved_); }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  wchar_t saved_[MAX_PATH + 1] = {};
};

TEST_F(LibraryWin32Test, HardeningTakesTheCurrentFolderOutOfThePlainNameSearch) {
  const ScopedCopy planted(StandInFolderLibrary(), folder.Path() / "QOR3FLDR.DLL");
  const ScopedCurrentFolder inDownloads(folder.Path());
  platform::HardenLibrarySearch();
  const LibHandle kernel32 = Library().Load(u"KERNEL32.DLL");
  const LibHandle plantedLoad = Library().Load(u"QOR3FLDR.DLL");
  SetDllDirectoryW(nullptr);

  EXPECT_NE(kernel32, 0u) << "the system's own libraries still load by plain name";
  if (kernel32) Library().Free(kernel32);
  if (plantedLoad) Library().Free(plantedLoad);
  if (RunningOnWine()) GTEST_SKIP() << "Wine does not take the current folder out";
  EXPECT_EQ(plantedLoad, 0u);
}

TEST(LibraryWin32, ExeFileNameIsTheRunningProgram) {
  EXPECT_EQ(Library().ExeFileName(), win32test::ToText(win32test::ExePath().wstring()));
}

}  // namespace
