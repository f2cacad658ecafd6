// The stand-ins of the family's DVD-RAM and format libraries as the Linux build loads them from
// a prefix: the DVD-RAM answer steered by the environment or asked of the kernel, and a format
// library that only says that formatting is not available.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/Library.h"
#include "platform/posix/TempPrefix.h"

namespace {

namespace fs = std::filesystem;
using platform::ILibrary;
using platform::LibHandle;
using testprefix::ScopedCopy;
using testprefix::ScopedEnv;
using testprefix::TempPrefix;

using IsDVDRAMFunction = int32_t(const char*);
using FmtDiskFunction = int32_t(void*, int32_t);
using FmtDlgFunction = int32_t(void*);

fs::path StandIn(const char* name) {
  return testprefix::StandInFolderLibrary().parent_path() / name;
}

class DriveLibrariesPosixTest : public testing::Test {
 protected:
  // A failed load leaves a zero handle here; each test asserts the handle it needs before using
  // it.
  DriveLibrariesPosixTest() {
    library_ = ILibrary::Native().Load(u"C:\\QOR3DVD.DLL");
    format_ = ILibrary::Native().Load(u"C:\\qor3fmt.DLL");
  }
  ~DriveLibrariesPosixTest() override {
    if (library_) ILibrary::Native().Free(library_);
    if (format_) ILibrary::Native().Free(format_);
  }

  int32_t IsDVDRAM(const char* drive) {
    const auto proc = ILibrary::Native().GetProc(library_, "IsDVDRAM");
    EXPECT_NE(proc, nullptr);
    // With the export missing, the expectation above has already failed, and -1 only avoids
    // calling through a null pointer.
    return proc ? platform::As<IsDVDRAMFunction>(proc)(drive) : -1;
  }

  // The prefix and both copies are members, so they are in place before the constructor's body
  // loads the libraries. The destructor's body frees the libraries before the copies are
  // destroyed.
  TempPrefix prefix;
  ScopedCopy dvd{StandIn("QOR3DVD.DLL"), prefix.DriveC() / "QOR3DVD.DLL"};
  ScopedCopy fmt{StandIn("qor3fmt.DLL"), prefix.DriveC() / "qor3fmt.DLL"};
  LibHandle library_ = 0;
  LibHandle format_ = 0;
};

TEST_F(DriveLibrariesPosixTest, TheSteeredLettersAreDvdRamDrives) {
  ASSERT_NE(library_, 0u);
  // The library was loaded before this is set, so it has to read the variable after loading. "Ef"
  // mixes cases on purpose: "e" and "F" must match as well.
  const ScopedEnv steer("QOR3DVD_DVDRAM_DRIVES", "Ef");
  EXPECT_NE(IsDVDRAM("E"), 0);
  EXPECT_NE(IsDVDRAM("e"), 0);
  EXPECT_NE(IsDVDRAM("F"), 0);
  EXPECT_EQ(IsDVDRAM("C"), 0);
  EXPECT_EQ(IsDVDRAM(""), 0);
  EXPECT_EQ(IsDVDRAM(nullptr), 0);
}

TEST_F(DriveLibrariesPosixTest, WithoutSteeringOnlyACdDeviceOfTheKernelCounts) {
  ASSERT_NE(library_, 0u);
  const ScopedEnv steer("QOR3DVD_DVDRAM_DRIVES", std::nullopt);
  // In a Wine prefix a link with two colons names the drive's device, one with a single colon its
  // folder. /dev/null is a character device, so D has a device but not a block device.
  fs::create_symlink("/dev/null", prefix.Dir() / "dosdevices" / "d::");
  EXPECT_EQ(IsDVDRAM("C"), 0) << "a folder, no device";
  EXPECT_EQ(IsDVDRAM("D"), 0) << "a device that is no block device";
  EXPECT_EQ(IsDVDRAM("Q"), 0) << "no drive";
}

TEST_F(DriveLibrariesPosixTest, TheFormatLibraryFormatsNothing) {
  ASSERT_NE(format_, 0u);
  const auto disk = platform::As<FmtDiskFunction>(ILibrary::Native().GetProc(format_, "ssFmtDisk"));
  const auto dialog = platform::As<FmtDlgFunction>(ILibrary::Native().GetProc(format_, "ssFmtDlg"));
  ASSERT_TRUE(disk && dialog);
  {
    // With neither a display nor a log file named, the message is expected on standard error.
    const ScopedEnv display("DISPLAY", std::nullopt);
    const ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    const ScopedEnv log("QOR3FMT_LOG", std::nullopt);
    // gtest redirects the file descriptor itself, so what the loaded library writes is caught too.
    testing::internal::CaptureStderr();
    disk(nullptr, 0);
    dialog(nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("フォーマットはできません"), std::string::npos) << said;
  }
  const fs::path logFile = prefix.Dir() / "format.log";
  const ScopedEnv log("QOR3FMT_LOG", logFile.string());
  // The 5 must reappear in the log, which shows that the second argument is recorded.
  disk(nullptr, 5);
  dialog(nullptr);
  std::ifstream in(logFile);
  // The whole file is compared: both lines in the order of the calls, so the second call must add
  // to the log and not replace it.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ssFmtDisk 5\nssFmtDlg\n");
}

}  // namespace
