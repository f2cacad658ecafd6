// The file system of the Linux build against the conformance suite, on drive C of a prefix of the
// test's own.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/ssExcept.h"
#include "platform/FileSystemConformance.h"
#include "platform/posix/TempPrefix.h"
#include "support/Matchers.h"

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
  void ReadOnly(StringView relative, bool on) {
    using std::filesystem::perms;
    std::filesystem::permissions(
        InRoot(relative), perms::owner_write | perms::group_write | perms::others_write,
        on ? std::filesystem::perm_options::remove : std::filesystem::perm_options::add);
  }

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

namespace {

// What only a Unix file system holds: a FIFO, a socket or a device where a file is read is
// refused at once (never waited on, never read as a short file).
TEST(PosixFileSystem, ANamedPipeOrDeviceIsRefusedAtOnce) {
  testprefix::TempPrefix prefix;
  const std::filesystem::path fifo = prefix.OnDriveC(u"fifo.bin");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::filesystem::create_directory_symlink("/dev", prefix.DriveC() / "dev");
  for (const char16_t* path : {u"C:\\fifo.bin", u"C:\\dev\\null"}) {
    SCOPED_TRACE(StringToUtf8(path));
    EXPECT_THAT(
        [&] { platform::IFileSystem::Native().ReadFileStart(path, 22); },
        Raises<EInOutError>(u"ファイル '" + String(path) + u"' を読み込めません (エラー 30)"));
  }
}

}  // namespace
