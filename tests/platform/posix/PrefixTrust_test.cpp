// What root trusts on a terminal server where users are hostile: the way to each file it uses
// (folders and links of other users, sticky folders, links on /proc), the prefix opened once (a
// path swapped while it is decided on and after), and the owner's run in a process of its own
// (no terminal, descriptor, environment or identity of root's). Real folders of another user,
// so root only.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/PrefixOwner.h"
#include "portable/SystemReg.h"
#include "support/ScopedEnvVar.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "unixio/SafeWay.h"
#include "unixio/SystemCalls.h"
#include "wineprefix/PrefixOwner.h"
#include "wineprefix/RegistryFile.h"
#include "wineprefix/WinePrefix.h"

namespace {

namespace fs = std::filesystem;
namespace posix = platform::posix;
using platform::TPrefixAccess;
using posix::ScopedSystemCall;
using posix::SystemCalls;
using testing::HasSubstr;
using testsupport::ScopedEnvVar;

class PrefixTrust : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to other users";
    nobody_ = posix::FindUser(65534);
    if (!nobody_) GTEST_SKIP() << "there is no user nobody";
    ::chmod(dir_.Path().c_str(), 0755);
  }
  void TearDown() override { posix::UsePrefix(nullptr); }

  // A folder below the test's folder, owned by `owner`, with `mode`.
  fs::path Folder(const fs::path& relative, uid_t owner = 0, mode_t mode = 0755) const {
    const fs::path folder = dir_.Path() / relative;
    fs::create_directories(folder);
    EXPECT_EQ(::chown(folder.c_str(), owner, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
    return folder;
  }
  fs::path Link(const fs::path& relative, const fs::path& target, uid_t owner = 0) const {
    const fs::path link = dir_.Path() / relative;
    fs::create_symlink(target, link);
    EXPECT_EQ(::lchown(link.c_str(), owner, static_cast<gid_t>(-1)), 0);
    return link;
  }
  // A prefix in `folder` whose system.reg holds the key Software\<key>.
  static void MakePrefix(const fs::path& folder, const std::string& key) {
    testsupport::WriteFile(folder / "system.reg",
                           "WINE REGISTRY Version 2\n#arch=win64\n\n[Software\\\\" + key + "] 1\n");
  }

  testsupport::TempDir dir_{"dr4trust"};
  std::optional<posix::UserEntry> nobody_;
};

TEST_F(PrefixTrust, RootTrustsOnlyWaysNoOtherUserCanChange) {
  const uid_t nobody = nobody_->uid;
  Folder("root/deeper");
  testsupport::WriteFile(dir_.Path() / "root/deeper/file", "x");
  Folder("users", nobody);
  testsupport::WriteFile(dir_.Path() / "users/file", "x");
  Folder("group-writable", 0, 0775);
  Folder("sticky", 0, 01777);
  Folder("sticky/roots");
  Folder("sticky/users", nobody);
  Folder("open", 0, 0777);
  Link("root/to-users", dir_.Path() / "users");
  Link("root/to-root", "deeper");
  Link("root/loop", "loop");
  const struct {
    const char* name;
    fs::path path;
    uid_t owner;     // trusted beside root
    int error;       // what the walk answers
    fs::path place;  // the place named when untrusted
    bool ends;       // whether it leads to something
  } cases[] = {
      {"root's folders to a file", "root/deeper/file", 0, 0, {}, true},
      {"a missing name in root's folder", "root/deeper/missing", 0, 0, {}, false},
      {"a missing folder below root's", "root/missing/file", 0, 0, {}, false},
      {"a user's folder", "users/file", 0, EACCES, "users", false},
      {"a user's folder, trusted as the owner's", "users/file", nobody, 0, {}, true},
      {"a folder its group may write", "group-writable/x", 0, EACCES, "group-writable", false},
      {"root's entry in a sticky folder", "sticky/roots", 0, 0, {}, true},
      {"a user's entry in a sticky folder", "sticky/users", 0, EACCES, "sticky/users", false},
      {"a missing name in a folder all may write", "open/new", 0, EACCES, "open", false},
      {"root's link into a user's folder", "root/to-users/file", 0, EACCES, "users", false},
      {"root's link within root's folders", "root/to-root/file", 0, 0, {}, true},
      {"a link that leads to itself", "root/loop", 0, ELOOP, {}, false},
      {"a file on the way", "root/deeper/file/x", 0, ENOTDIR, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const posix::WayCheck way =
        posix::CheckWay(dir_.Path() / c.path, posix::TrustedOwners{c.owner});
    EXPECT_EQ(way.error, c.error);
    if (c.error == EACCES) {
      EXPECT_EQ(way.place, (dir_.Path() / c.place).string());
    }
    EXPECT_EQ(way.end.valid(), c.ends);
  }
}

// A walk keeps the folders its own names led to, but the last two, and a later walk of a path
// that begins with one's text starts there: it opens only the names after it, and still checks
// each of them.
TEST_F(PrefixTrust, AWalkStartsWhereAnEarlierWalkPassed) {
  Folder("root/a/b/c");
  testsupport::WriteFile(dir_.Path() / "root/a/b/c/file", "x");
  Folder("users", nobody_->uid);
  Link("root/to-b", "a/b");
  Link("root/a/b/c/to-users", dir_.Path() / "users");
  const fs::path viaLink = dir_.Path() / "root/to-b";

  posix::WayAnchors learned;
  ASSERT_EQ(
      posix::CheckWay(viaLink / "c/file", posix::TrustedOwners{}, std::nullopt, &learned).error, 0);
  // The link's text stands for where it leads; "c" had only its file left below it.
  struct stat b {
  }, anchorStat{};
  ASSERT_EQ(::stat((dir_.Path() / "root/a/b").c_str(), &b), 0);
  for (const auto& [path, text] : std::vector<std::pair<fs::path, fs::path>>{
           {viaLink / "c/other", viaLink},
           {viaLink / "c", viaLink},
           {dir_.Path() / "root/to-bx/c", dir_.Path() / "root"},
       }) {
    SCOPED_TRACE(path);
    const std::optional<posix::WayAnchor> anchor = learned.Deepest(path.string());
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->text, text.string());
  }
  std::optional<posix::WayAnchor> anchor = learned.Deepest((viaLink / "c").string());
  ASSERT_TRUE(anchor);
  ASSERT_EQ(::fstat(anchor->folder->get(), &anchorStat), 0);
  EXPECT_EQ(anchorStat.st_ino, b.st_ino);

  int opened = 0;
  ScopedSystemCall<&SystemCalls::openat> count(
      [&](auto next, int at, const char* name, int flags, mode_t mode) {
        ++opened;
        return next(at, name, flags, mode);
      });
  EXPECT_EQ(posix::CheckWay(viaLink / "c/file", posix::TrustedOwners{},
                            learned.Deepest((viaLink / "c/file").string()))
                .error,
            0);
  EXPECT_EQ(opened, 2);  // "c" and "file"
  const posix::WayCheck users =
      posix::CheckWay(viaLink / "c/to-users/file", posix::TrustedOwners{},
                      learned.Deepest((viaLink / "c/to-users/file").string()));
  EXPECT_EQ(users.error, EACCES);
  EXPECT_EQ(users.place, (dir_.Path() / "users").string());
}

// A link on /proc says "/" where it leads into another process's root: a user's namespace with
// folders that look like root's.
TEST_F(PrefixTrust, LinksOnProcAreNeverFollowed) {
  const std::string self = "/proc/" + std::to_string(::getpid());
  for (const std::string& path : {self + "/root" + dir_.Path().string(), self + "/cwd"}) {
    SCOPED_TRACE(path);
    const posix::WayCheck way = posix::CheckWay(path, posix::TrustedOwners{});
    EXPECT_EQ(way.error, EACCES);
    EXPECT_THAT(way.place, HasSubstr(self));
  }
}

// The prefix's way changed between the first look and the walk: refused, never the folder the
// first look saw.
TEST_F(PrefixTrust, APrefixSwappedWhileItIsDecidedOnIsRefused) {
  const fs::path roots = Folder("roots");
  const fs::path users = Folder("users", nobody_->uid);
  const fs::path link = Link("prefix", roots);
  const ScopedEnvVar prefix("WINEPREFIX", link.string());
  // Right after the first look, the user points the way at the user's own folder.
  ScopedSystemCall<&SystemCalls::open> swap([&](auto next, const char* path, int flags, mode_t m) {
    const int fd = next(path, flags, m);
    if (link == path) {
      fs::remove(link);
      fs::create_symlink(users, link);
    }
    return fd;
  });
  const platform::TPrefixOwner owner = platform::FindPrefixOwner();
  EXPECT_EQ(owner.Access, TPrefixAccess::UntrustedWay);
  EXPECT_EQ(owner.Opened, nullptr);
}

// Once opened, the prefix is the folder opened: its path swapped afterwards leads nowhere else.
TEST_F(PrefixTrust, APrefixSwappedAfterItWasOpenedChangesNothing) {
  const fs::path roots = Folder("roots");
  MakePrefix(roots, "Roots");
  const fs::path users = Folder("users", nobody_->uid);
  MakePrefix(users, "Users");
  const fs::path link = Link("prefix", roots);
  const ScopedEnvVar prefix("WINEPREFIX", link.string());
  const platform::TPrefixOwner owner = platform::FindPrefixOwner();
  ASSERT_EQ(owner.Access, TPrefixAccess::Own);
  platform::UsePrefixFound(owner);
  fs::remove(link);
  fs::create_symlink(users, link);
  const auto reg = posix::CurrentSystemReg();
  EXPECT_NE(reg->Find(u"Software\\Roots"), posix::SystemReg::kNone);
  EXPECT_EQ(reg->Find(u"Software\\Users"), posix::SystemReg::kNone);
  // A file of the prefix is named by the path it was found by.
  EXPECT_EQ(posix::PrefixFileOf("system.reg").name, Utf8ToString((link / "system.reg").string()));
}

TEST_F(PrefixTrust, ThePrefixOfRootMustBeReachedByRootsWay) {
  const uid_t nobody = nobody_->uid;
  Folder("users", nobody);
  const fs::path inUsers = Folder("users/roots");
  const fs::path roots = Folder("roots");
  const fs::path inSticky = Folder("sticky/roots");
  ::chmod((dir_.Path() / "sticky").c_str(), 01777);
  const struct {
    const char* name;
    fs::path prefix;
    TPrefixAccess access;
  } cases[] = {
      {"root's prefix in root's folders", roots, TPrefixAccess::Own},
      {"root's prefix in a sticky folder", inSticky, TPrefixAccess::Own},
      {"root's prefix in a user's folder", inUsers, TPrefixAccess::UntrustedWay},
      {"root's prefix through a user's link", Link("users-link", roots, nobody),
       TPrefixAccess::Own},
      {"root's prefix through a link in a user's folder", Link("users/link", roots),
       TPrefixAccess::UntrustedWay},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnvVar prefix("WINEPREFIX", c.prefix.string());
    const platform::TPrefixOwner owner = platform::FindPrefixOwner();
    EXPECT_EQ(owner.Access, c.access);
    EXPECT_EQ(owner.Opened != nullptr, c.access == TPrefixAccess::Own);
  }
}

// ---- The owner's side of a run ------------------------------------------------------------------

// What the owner's side saw, sent back as records "name=value".
std::map<std::string, std::string> Parse(const std::vector<std::string>& records) {
  std::map<std::string, std::string> seen;
  for (const std::string& record : records) {
    const size_t equals = record.find('=');
    seen[record.substr(0, equals)] = record.substr(equals + 1);
  }
  return seen;
}

std::string OpenDescriptors() {
  std::string fds;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    fds += entry.path().filename().string() + ' ';
  }
  return fds;
}

class OwnersSide : public PrefixTrust {
 protected:
  void SetUp() override {
    PrefixTrust::SetUp();
    if (IsSkipped()) return;
    const fs::path users = Folder("users", nobody_->uid);
    prefixVar_.emplace("WINEPREFIX", users.string());
    owner_ = platform::FindPrefixOwner();
    ASSERT_EQ(owner_.Access, TPrefixAccess::TakeOwner);
  }

  platform::TOwnersSideEnd Run(const std::function<int(const platform::TRecordWriter&)>& run) {
    return platform::RunOnOwnersSide(
        owner_, run,
        [this](std::string_view record) -> String {
          records_.emplace_back(record);
          return record == "refuse" ? u"the log is full" : u"";
        },
        [](const String&) { return 5; }, 3);
  }

  std::optional<ScopedEnvVar> prefixVar_;
  platform::TPrefixOwner owner_;
  std::vector<std::string> records_;
};

TEST_F(OwnersSide, NothingOfRootsIsLeftWithinReach) {
  const ScopedEnvVar secret("DR4_ROOTS_SECRET", "kept by root");
  // A descriptor of root's, such as its log, open in root's side.
  const testsupport::TempDir logs("dr4log");
  const int log = ::open((logs.Path() / "log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(log, 0);
  const pid_t rootSide = ::getpid();
  const platform::TOwnersSideEnd end = Run([&](const platform::TRecordWriter& send) {
    const auto note = [&](const std::string& name, const std::string& value) {
      send(name + '=' + value);
    };
    note("uid", std::to_string(::getuid()) + ' ' + std::to_string(::geteuid()));
    note("leader", ::getsid(0) == ::getpid() && ::getpid() != rootSide ? "own" : "root's");
    note("tty", std::to_string(::open("/dev/tty", O_RDWR | O_NOCTTY)));
    char push = 'x';
    int pushed = 0;
    for (int fd = 0; fd < 3; ++fd) pushed += ::ioctl(fd, TIOCSTI, &push) == 0;
    note("pushed", std::to_string(pushed));
    note("log", std::to_string(::fcntl(log, F_GETFD)));
    note("fds", OpenDescriptors());
    const char* secretValue = std::getenv("DR4_ROOTS_SECRET");
    note("secret", secretValue ? secretValue : "(unset)");
    note("home", std::getenv("HOME") ? std::getenv("HOME") : "(unset)");
    note("refused", StringToUtf8(send("refuse")));
    return 7;
  });
  ::close(log);
  EXPECT_EQ(end.ExitCode, 7);
  EXPECT_EQ(end.Failure, u"");
  const auto seen = Parse(records_);
  const std::string nobody = std::to_string(nobody_->uid);
  EXPECT_EQ(seen.at("uid"), nobody + ' ' + nobody);
  EXPECT_EQ(seen.at("leader"), "own");
  EXPECT_EQ(seen.at("tty"), "-1") << "root's terminal could be opened";
  EXPECT_EQ(seen.at("pushed"), "0") << "input could be pushed into root's terminal";
  EXPECT_EQ(seen.at("log"), "-1") << "root's log is open on the owner's side";
  // 0-2, the prefix, the two ends that carry the records, and the one listing the folder.
  EXPECT_EQ(std::count(seen.at("fds").begin(), seen.at("fds").end(), ' '), 7) << seen.at("fds");
  EXPECT_EQ(seen.at("secret"), "(unset)");
  EXPECT_EQ(seen.at("home"), nobody_->home);
  // Root's side answers with what it met writing a record.
  EXPECT_EQ(seen.at("refused"), "the log is full");
}

// No run without the owner's identity: a step of taking it that fails ends the owner's side
// with the code its report gives, before anything of the run.
TEST_F(OwnersSide, AnIdentityThatCannotBeTakenEndsItBeforeTheRun) {
  const ScopedSystemCall<&SystemCalls::setuid> refuse([](auto, uid_t) {
    errno = EPERM;
    return -1;
  });
  const platform::TOwnersSideEnd end = Run([](const platform::TRecordWriter& send) {
    send("ran");
    return 0;
  });
  EXPECT_EQ(end.ExitCode, 5);
  EXPECT_EQ(end.Failure, u"");
  EXPECT_THAT(records_, testing::IsEmpty());
}

TEST_F(OwnersSide, AnOwnersSideThatDiesIsAFailure) {
  const platform::TOwnersSideEnd end = Run([](const platform::TRecordWriter&) -> int {
    ::raise(SIGKILL);
    return 0;
  });
  EXPECT_EQ(end.ExitCode, 3);
  EXPECT_THAT(StringToUtf8(end.Failure), HasSubstr("signal 9"));
}

}  // namespace
