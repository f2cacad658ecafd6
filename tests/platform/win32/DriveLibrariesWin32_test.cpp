// The stand-ins of the family's DVD-RAM and format libraries under the real Windows loader: the
// DVD-RAM answer steered by the environment or asked of the drive's device, and the format calls
// logged instead of shown.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/Library.h"
#include "platform/win32/Win32TestSupport.h"

namespace {

using platform::ILibrary;
using platform::LibHandle;
using win32test::ScopedVariable;
using win32test::TempFolder;

using IsDVDRAMFunction = int32_t DR4_WINAPI(const char*);
using FmtDiskFunction = int32_t DR4_WINAPI(void*, int32_t);
using FmtDlgFunction = int32_t DR4_WINAPI(void*);

String StandIn(const char* name) {
  return win32test::ToText((win32test::StandInFolderLibrary().parent_path() / name).wstring());
}

class DriveLibrariesWin32Test : public testing::Test {
 protected:
  ~DriveLibrariesWin32Test() override {
    for (const LibHandle library : {dvd, fmt}) {
      // A zero handle means the load failed, so there is nothing to free.
      if (library) ILibrary::Native().Free(library);
    }
  }
  int32_t IsDVDRAM(const char* drive) {
    const auto proc = ILibrary::Native().GetProc(dvd, "IsDVDRAM");
    EXPECT_NE(proc, nullptr);
    // EXPECT_NE does not stop the test, so a missing export must not be called; the failure is
    // already recorded when -1 is returned.
    return proc ? platform::As<IsDVDRAMFunction>(proc)(drive) : -1;
  }

  LibHandle dvd = ILibrary::Native().Load(StandIn("QOR3DVD.DLL"));
  LibHandle fmt = ILibrary::Native().Load(StandIn("qor3fmt.DLL"));
};

TEST_F(DriveLibrariesWin32Test, TheSteeredLettersAreDvdRamDrives) {
  ASSERT_NE(dvd, 0u);
  {
    // The mixed case covers both forms: E and f are found in "Ef", while C and the empty string
    // are not.
    const ScopedVariable steer("QOR3DVD_DVDRAM_DRIVES", "Ef");
    EXPECT_NE(IsDVDRAM("E"), 0);
    EXPECT_NE(IsDVDRAM("f"), 0);
    EXPECT_EQ(IsDVDRAM("C"), 0);
    EXPECT_EQ(IsDVDRAM(""), 0);
  }
  // The steering variable's scope has ended, so this answer no longer depends on the list.
  EXPECT_EQ(IsDVDRAM("C"), 0) << "a hard disk lists no DVD-RAM media";
}

TEST_F(DriveLibrariesWin32Test, TheFormatCallsAreLoggedWhenAsked) {
  ASSERT_NE(fmt, 0u);
  const auto disk = platform::As<FmtDiskFunction>(ILibrary::Native().GetProc(fmt, "ssFmtDisk"));
  const auto dialog = platform::As<FmtDlgFunction>(ILibrary::Native().GetProc(fmt, "ssFmtDlg"));
  ASSERT_TRUE(disk && dialog);
  TempFolder folder;
  const ScopedVariable logging("QOR3FMT_LOG", (folder.Path() / "format.log").string());
  disk(nullptr, 0);
  dialog(nullptr);
  std::ifstream in(folder.Path() / "format.log");
  // The 0 is the second argument passed to disk above, and the line order follows the call order.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ssFmtDisk 0\nssFmtDlg\n");
}

}  // namespace
