// Library loading of the Windows build against the real loader, with the stand-in folder
// library.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/Library.h"
#include "platform/win32/Win32TestSupport.h"

namespace {

using platform::ILibrary;
using platform::LibHandle;
using win32test::ScopedCopy;
using win32test::ScopedVariable;
using win32test::StandInFolderLibrary;
using win32test::TempFolder;

using FolderFunction = const char* DR4_WINAPI();

ILibrary& Library() {
  return ILibrary::Native();
}

std::string CallFolder(LibHandle library, const char* name) {
  const platform::LibProc proc = Library().GetProc(library, name);
  if (!proc) return "(missing)";
  return reinterpret_cast<FolderFunction*>(proc)();
}

class LibraryWin32Test : public testing::Test {
 protected:
  TempFolder folder;
  ScopedVariable root{L"QOR3FLDR_ROOT", L"D:\\Company"};
};

TEST_F(LibraryWin32Test, APathLoadsTheStandInWithItsUndecoratedExports) {
  const ScopedCopy installed(StandInFolderLibrary(), folder.Path() / "QOR3FLDR.DLL");
  const LibHandle library = Library().Load(folder.Text() + u"\\QOR3FLDR.DLL");
  ASSERT_NE(library, 0u);
  EXPECT_EQ(CallFolder(library, "QOR_GetBinFolder"), "D:\\Company\\Bin");
  EXPECT_EQ(CallFolder(library, "QOR_GetTempFolder"), "D:\\Company\\Temp");
  EXPECT_EQ(Library().GetProc(library, "QOR_GetNothing"), nullptr);
  Library().Free(library);
}

TEST_F(LibraryWin32Test, TheBrokenVariantLacksTheTempFolderExport) {
  const ScopedCopy installed(StandInFolderLibrary(true), folder.Path() / "QOR3FLDR.DLL");
  const LibHandle library = Library().Load(folder.Text() + u"\\QOR3FLDR.DLL");
  ASSERT_NE(library, 0u);
  EXPECT_EQ(CallFolder(library, "QOR_GetTempFolder"), "(missing)");
  EXPECT_EQ(CallFolder(library, "QOR_GetDataFolder"), "D:\\Company\\Data");
  Library().Free(library);
}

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
