// The file system of the Linux build against the conformance suite, on drive C of a prefix of the
// test's own.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/FileSystemConformance.h"
#include "platform/posix/TempPrefix.h"

namespace {

class PosixFileSystemWorld {
 public:
  PosixFileSystemWorld() { std::filesystem::create_directories(prefix_.OnDriveC(u"Test")); }

  platform::IFileSystem& Files() { return platform::IFileSystem::Native(); }
  String Root() const { return u"C:\\Test"; }
  void File(StringView relative, std::string_view bytes) {
    testprefix::WriteFile(InRoot(relative), bytes);
  }
  void Folder(StringView relative) { std::filesystem::create_directories(InRoot(relative)); }

 private:
  std::filesystem::path InRoot(StringView relative) const {
    return prefix_.OnDriveC(u"Test\\" + String(relative));
  }

  testprefix::TempPrefix prefix_;
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Posix, FileSystemConformance, PosixFileSystemWorld);
}  // namespace conformance
