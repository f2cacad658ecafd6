// The backend's shared file helpers against real files, and through a replaced system call where
// the system will not fail on demand.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "unixio/SystemCalls.h"
#include "unixio/UnixFile.h"

namespace {

namespace fs = std::filesystem;
namespace posix = platform::posix;
using posix::ScopedSystemCall;
using posix::SystemCalls;

// Each test gets a temporary folder of its own and calls the helpers on names in it. Where real
// files cannot bring about a failure, a ScopedSystemCall puts a lambda in place of one system call
// for the test's scope, and the lambda can hand a call on through next.
class UnixFileTest : public testing::Test {
 protected:
  fs::path At(const std::string& name) const { return dir_.Path() / name; }

  testsupport::TempDir dir_{"dr4unixfile"};
};

TEST_F(UnixFileTest, PathQuestionsFollowLinksOrNotAsNamed) {
  testsupport::WriteFile(At("file"), "x");
  fs::create_directory(At("folder"));
  fs::create_symlink("file", At("to-file"));
  fs::create_symlink("folder", At("to-folder"));
  fs::create_symlink("missing", At("dangling"));
  // The directory and regular columns follow a link to its end, while link and exists ask about
  // the name itself. So "dangling" exists and is a link but is neither folder nor file, and
  // "file/below" is nothing, because a plain file has no names below it.
  const struct {
    const char* name;
    bool directory, regular, link, exists;
  } cases[] = {
      {"file", false, true, false, true},         {"folder", true, false, false, true},
      {"to-file", false, true, true, true},       {"to-folder", true, false, true, true},
      {"dangling", false, false, true, true},     {"missing", false, false, false, false},
      {"file/below", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(posix::IsDirectory(At(c.name)), c.directory);
    EXPECT_EQ(posix::IsRegularFile(At(c.name)), c.regular);
    EXPECT_EQ(posix::IsLink(At(c.name)), c.link);
    EXPECT_EQ(posix::NameExists(At(c.name)), c.exists);
    // Every name here that can be looked up through its links is a file or a folder.
    EXPECT_EQ(posix::FileType(At(c.name)).has_value(), c.directory || c.regular);
  }
}

TEST_F(UnixFileTest, ALinksTargetIsReadWholeAsTheLinkHoldsIt) {
  // Longer than the room first given to it, and relative.
  const std::string target = std::string(600, 'a') + "/../" + std::string(300, 'b');
  // The target has 600 + 4 + 300 = 904 characters and names nothing that exists. A symbolic link
  // stores its text unchecked, so this works.
  fs::create_symlink(target, At("long"));
  const auto read = posix::ReadLink(At("long"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->string(), target);
}

TEST_F(UnixFileTest, WhatIsNoLinkHasNoTargetAndSaysWhy) {
  testsupport::WriteFile(At("file"), "x");
  const struct {
    const char* name;
    int error;
  } cases[] = {{"file", EINVAL}, {"missing", ENOENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that an error left by the case before cannot pass for this one's.
    errno = 0;
    EXPECT_FALSE(posix::ReadLink(At(c.name)));
    EXPECT_EQ(errno, c.error);
  }
}

TEST_F(UnixFileTest, TheRealPathResolvesLinksAndParentsAndNeedsWhatItNames) {
  fs::create_directories(At("folder/inner"));
  testsupport::WriteFile(At("folder/file"), "x");
  fs::create_symlink("folder/inner", At("to-inner"));
  // The link leads to folder/inner, so ".." after it means folder. Dropping "to-inner/.." as mere
  // text would look for file in the test's own folder, where there is none.
  EXPECT_EQ(posix::RealPath(At("to-inner") / ".." / "file"), At("folder/file"));
  errno = 0;
  EXPECT_FALSE(posix::RealPath(At("to-inner") / "missing"));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(UnixFileTest, TheCurrentFolderIsTheProcesssOrNoneWhenTheSystemCannotTell) {
  EXPECT_EQ(posix::CurrentFolder(), fs::current_path());
  // Replaced only after the first check, which needs the real answer.
  const ScopedSystemCall<&SystemCalls::getcwd> gone([](const auto&, char*, size_t) -> char* {
    errno = ENOENT;
    return nullptr;
  });
  EXPECT_FALSE(posix::CurrentFolder());
}

TEST_F(UnixFileTest, AnInterruptedOpenIsMadeAgain) {
  testsupport::WriteFile(At("file"), "x");
  int interruptions = 0;
  const ScopedSystemCall<&SystemCalls::open> interrupted(
      [&](const auto& next, const char* path, int flags, mode_t mode) {
        // Calls 0 and 1 fail with EINTR and the third goes through. It is counted too, so 3 means
        // two repeats and no call after the success.
        if (interruptions++ < 2) {
          errno = EINTR;
          return -1;
        }
        return next(path, flags, mode);
      });
  const posix::FileDescriptor fd = posix::OpenFile(At("file"), O_RDONLY | O_CLOEXEC);
  EXPECT_TRUE(fd.valid());
  EXPECT_EQ(interruptions, 3);
}

// The lines a reader gives for `text`, read from a file.
std::vector<std::string> LinesOf(const fs::path& file, const std::string& text) {
  testsupport::WriteFile(file, text);
  const posix::FileDescriptor fd = posix::OpenFile(file, O_RDONLY | O_CLOEXEC);
  posix::LineReader reader(fd.get());
  std::vector<std::string> lines;
  for (std::string line; reader.Next(line);) lines.push_back(line);
  return lines;
}

TEST_F(UnixFileTest, LinesAreReadAsGetlineReadsThem) {
  // std::getline on the same text sets the expectation: "one\n" is one line, "\n\n" is two empty
  // ones, and a '\r' stays in its line. The last text's first line fills 4096 bytes with its
  // newline.
  const std::string longLine(5000, 'x');  // over the reader's piece
  const std::string texts[] = {
      "",
      "one",
      "one\n",
      "one\ntwo",
      "one\r\ntwo\r\n",
      "\n\n",
      longLine + "\n" + longLine,
      std::string(4095, 'y') + "\n" + "after the piece's end\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    std::vector<std::string> expected;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) expected.push_back(line);
    EXPECT_EQ(LinesOf(At("lines"), text), expected);
  }
}

TEST_F(UnixFileTest, ALineCutShortByAReadErrorIsNotGiven) {
  int reads = 0;
  const ScopedSystemCall<&SystemCalls::read> failing(
      [&](const auto&, int, void* buffer, size_t size) -> ssize_t {
        // The first read hands over 11 bytes, the second fails. "thr" has no newline yet, and
        // after an error it must be dropped, whereas at a plain end of file an unended last line
        // is given.
        if (reads++ > 0) {
          errno = EIO;
          return -1;
        }
        const std::string_view text = "one\ntwo\nthr";
        EXPECT_GE(size, text.size());
        std::memcpy(buffer, text.data(), text.size());
        return static_cast<ssize_t>(text.size());
      });
  // No open file is needed, since the replaced read ignores the descriptor.
  posix::LineReader reader(-1);
  std::vector<std::string> lines;
  for (std::string line; reader.Next(line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
