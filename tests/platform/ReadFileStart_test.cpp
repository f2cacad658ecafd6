// Reading the start of a file named by a path relative to the current folder, which both builds
// resolve the same way; what it reads and raises for any path, the conformance suite proves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/ssExcept.h"
#include "platform/FileSystem.h"
#include "support/Matchers.h"
#include "support/UnixRootDrive.h"

namespace {

namespace fs = std::filesystem;

class ReadFileStartTest : public testing::Test {
 protected:
  ReadFileStartTest()
      : saved_(fs::current_path()),
        folder_(fs::temp_directory_path() / ("dr4read-" + std::to_string(std::random_device()()))) {
    fs::create_directories(folder_ / "Folder");
    fs::current_path(folder_);
    std::ofstream(folder_ / "ten.bin", std::ios::binary) << std::string("0123456789");
  }
  ~ReadFileStartTest() override {
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  static std::string Read(StringView path, size_t count) {
    const auto bytes = platform::IFileSystem::Native().ReadFileStart(path, count);
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  testsupport::UnixRootDrive drives_;
  fs::path saved_;
  fs::path folder_;
};

TEST_F(ReadFileStartTest, ARelativePathNamesAFileOfTheCurrentFolder) {
  EXPECT_EQ(Read(u"ten.bin", 4), "0123");
  EXPECT_EQ(Read(u"Folder\\..\\TEN.BIN", 22), "0123456789");
  // The error names the path as given.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"missing.bin", u"ファイル 'missing.bin' を読み込めません (エラー 2)"},
      {u"Folder", u"ファイル 'Folder' を読み込めません (エラー 5)"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT([&] { Read(c.first, 22); }, Raises<EInOutError>(c.second)) << StringToUtf8(c.first);
  }
}

}  // namespace
