// The fakes every drive test runs against: volumes, the root listing, file entries, the error
// state and the clocks, files, libraries, versions, registry and the common folders, with Windows 7
// as the system, and checks that everything loaded or opened was released. The family's DVD-RAM and
// format libraries are fake functions whose answers and calls the test reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Seam.h"
#include "support/FakeClocks.h"
#include "support/FakeCommonFolder.h"
#include "support/FakeErrorState.h"
#include "support/FakeFileEntries.h"
#include "support/FakeFileSystem.h"
#include "support/FakeFolderListing.h"
#include "support/FakeLibrary.h"
#include "support/FakeOSVersion.h"
#include "support/FakeRegistry.h"
#include "support/FakeVolumes.h"

namespace drivetest {

// What the fake family libraries were asked, and what "IsDVDRAM" answers.
struct FamilyCalls {
  static inline int32_t dvdRamAnswer = 0;
  static inline std::vector<std::string> dvdRamDrives;
  static inline std::vector<std::pair<void*, int32_t>> formatDisks;
  static inline std::vector<void*> formatDialogs;
};

inline int32_t DR4_WINAPI FakeIsDVDRAM(const char* drive) {
  FamilyCalls::dvdRamDrives.emplace_back(drive);
  return FamilyCalls::dvdRamAnswer;
}
inline int32_t DR4_WINAPI FakeFmtDisk(void* window, int32_t drive) {
  FamilyCalls::formatDisks.emplace_back(window, drive);
  return 1;
}
inline int32_t DR4_WINAPI FakeFmtDlg(void* window) {
  FamilyCalls::formatDialogs.push_back(window);
  return 1;
}

inline constexpr char16_t kDvdLibrary[] = u"C:\\QOR\\Bin\\QOR3DVD.DLL";
inline constexpr char16_t kFormatLibrary[] = u"C:\\App\\qor3fmt.DLL";

class DriveFixture : public testing::Test {
 protected:
  DriveFixture() {
    versions.Report(platform::VER_PLATFORM_WIN32_NT_ID, 6, 1, 7601);
    libraries.Add(u"KERNEL32.DLL", {"GetVersionExW"});
    FamilyCalls::dvdRamAnswer = 0;
    FamilyCalls::dvdRamDrives.clear();
    FamilyCalls::formatDisks.clear();
    FamilyCalls::formatDialogs.clear();
  }
  ~DriveFixture() override {
    EXPECT_EQ(libraries.OpenHandles(), 0) << "a library was not released";
    EXPECT_EQ(listing.openListings, 0) << "a listing was not closed";
  }

  FakeVolumes::FakeDrive& AddDrive(char16_t letter, uint32_t type) {
    FakeVolumes::FakeDrive& drive = volumes.Drive(letter);
    drive.type = type;
    return drive;
  }
  void AddDvdLibrary() { libraries.Add(kDvdLibrary, {{"IsDVDRAM", ProcAddress(&FakeIsDVDRAM)}}); }
  void AddFormatLibrary() {
    libraries.Add(kFormatLibrary, {{"ssFmtDisk", ProcAddress(&FakeFmtDisk)},
                                   {"ssFmtDlg", ProcAddress(&FakeFmtDlg)}});
  }

  ScopedCommonFolder common{u"C:\\QOR\\Bin"};
  FakeLibrary libraries;
  FakeOSVersion versions;
  FakeRegistry registry;
  FakeFileSystem files;
  FakeErrorState errors;
  FakeClocks clocks;
  FakeVolumes volumes{errors};
  FakeFolderListing listing{volumes, errors};
  FakeFileEntries entries{volumes, files, errors};
  platform::ScopedService<platform::ILibrary> useLibraries{libraries};
  platform::ScopedService<platform::IOSVersion> useVersions{versions};
  platform::ScopedService<platform::IRegistry> useRegistry{registry};
  platform::ScopedService<platform::IFileSystem> useFiles{files};
  platform::ScopedService<platform::IVolumes> useVolumes{volumes};
  platform::ScopedService<platform::IFolderListing> useListing{listing};
  platform::ScopedService<platform::IFileEntries> useEntries{entries};
  platform::ScopedService<platform::IErrorState> useErrors{errors};
  platform::ScopedService<platform::IClocks> useClocks{clocks};
};

}  // namespace drivetest
