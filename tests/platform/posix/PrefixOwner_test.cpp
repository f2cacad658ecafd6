// Whose rights the tool takes on its Wine prefix: the decision for every kind of prefix folder,
// the owner's user entry, the decision against real folders of other users, and root taking the
// owner's identity, for real and with each identity call made to fail. Whatever takes another
// identity runs in a child process, so that the test program keeps its own.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/PrefixOwner.h"
#include "support/ScopedEnvVar.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "unixio/SystemCalls.h"
#include "wineprefix/PrefixOwner.h"

namespace {

namespace fs = std::filesystem;
namespace posix = platform::posix;
using platform::TPrefixAccess;
using posix::ScopedSystemCall;
using posix::SystemCalls;
using testing::HasSubstr;
using testsupport::ScopedEnvVar;

constexpr uid_t kRoot = 0;
// The user ids of the decision table need only differ from each other and from root's; no such
// users have to exist, since the decision is made from the numbers.
constexpr uid_t kUser = 1000;
constexpr uid_t kOtherUser = 1001;

// The leading true marks the entry as a folder; the decision table builds its one non-folder by
// hand.
posix::PrefixFolder Folder(uid_t owner, mode_t mode) {
  return {true, owner, mode};
}

// For an ordinary user the owner alone decides, and the mode plays no part. For root the mode
// counts only on a prefix of its own, where a write bit for the group or for others (0775, 0757,
// 01777) changes the answer; on a user's prefix root takes the owner whatever the mode.
TEST(PrefixAccess, FollowsTheFoldersOwnerAndWhoRuns) {
  const posix::PrefixFolder file = {false, kRoot, 0644};
  const struct {
    const char* name;
    uid_t self;
    // Empty when nothing is there. A file gives the same answers as nothing: Own for a user,
    // NoPrefix for root.
    std::optional<posix::PrefixFolder> folder;
    TPrefixAccess access;
  } cases[] = {
      {"a user on its own prefix", kUser, Folder(kUser, 0755), TPrefixAccess::Own},
      {"a user on its own prefix that all may write", kUser, Folder(kUser, 0777),
       TPrefixAccess::Own},
      {"a user without a prefix runs as it always has", kUser, std::nullopt, TPrefixAccess::Own},
      {"a user whose prefix is a file", kUser, file, TPrefixAccess::Own},
      {"a user on another user's prefix", kUser, Folder(kOtherUser, 0755), TPrefixAccess::NotOwner},
      {"a user on root's prefix", kUser, Folder(kRoot, 0755), TPrefixAccess::NotOwner},
      {"root on its own prefix", kRoot, Folder(kRoot, 0755), TPrefixAccess::Own},
      {"root on its own prefix, set-group-id", kRoot, Folder(kRoot, 02755), TPrefixAccess::Own},
      {"root on its prefix that its group may write", kRoot, Folder(kRoot, 0775),
       TPrefixAccess::OthersMayWrite},
      {"root on its prefix that all may write", kRoot, Folder(kRoot, 0757),
       TPrefixAccess::OthersMayWrite},
      {"root on a sticky folder all may write, such as /tmp", kRoot, Folder(kRoot, 01777),
       TPrefixAccess::OthersMayWrite},
      {"root on a user's prefix", kRoot, Folder(kUser, 0755), TPrefixAccess::TakeOwner},
      {"root on a user's prefix that all may write", kRoot, Folder(kUser, 0777),
       TPrefixAccess::TakeOwner},
      {"root without a prefix", kRoot, std::nullopt, TPrefixAccess::NoPrefix},
      {"root whose prefix is a file", kRoot, file, TPrefixAccess::NoPrefix},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The uid is passed in, so root's rows can be checked without running as root.
    EXPECT_EQ(posix::DecideAccess(c.self, c.folder), c.access);
  }
}

// The user the tests hand prefixes to.
std::optional<posix::UserEntry> Nobody() {
  // Used for the uid alone; the entry itself comes from FindUser, so that the tests hold the same
  // name, ids and home as the code they check.
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) return std::nullopt;
  return posix::FindUser(entry->pw_uid);
}

// A uid that no user entry names.
uid_t UnknownUid() {
  // Counts up from here past uids that are in use. Repeated calls give the same uid while the user
  // database stays as it is, which lets a test call this once for the folder and again for the
  // expected value.
  uid_t uid = 54321;
  while (::getpwuid(uid) != nullptr) ++uid;
  return uid;
}

TEST(FindUser, GrowsItsRoomUntilTheEntryFitsAndFindsNoneOnAnError) {
  const passwd* root = ::getpwuid(kRoot);
  ASSERT_NE(root, nullptr);
  // Copied at once, because getpwuid answers from storage that a later look-up may overwrite.
  const std::string rootName = root->pw_name, rootHome = root->pw_dir;
  // How getpwuid_r answers, from the room it is given, where it puts the entry found and the
  // system's own answer to pass on.
  using Answer = std::function<int(size_t, passwd**, const std::function<int()>&)>;
  const struct {
    const char* name;
    Answer answer;
    bool found;
    size_t rooms;  // how many rooms are offered; 0: as many as it takes to give up
  } cases[] = {
      {"the entry as the system keeps it",
       [](size_t, passwd**, const auto& passOn) { return passOn(); }, true, 1},
      {"an entry that needs four times the first room",
       [first = size_t{0}](size_t size, passwd**, const auto& passOn) mutable {
         // The first size offered is remembered instead of assumed, since it is FindUser's choice.
         if (first == 0) first = size;
         // With a first room of 1024, the sizes 1024 and 2048 are refused and 4096 is passed on,
         // which makes the three rooms expected.
         return size < 4 * first ? ERANGE : passOn();
       },
       true, 3},
      {"an entry that fits no room", [](size_t, passwd**, const auto&) { return ERANGE; }, false,
       0},
      {"entries that cannot be read", [](size_t, passwd**, const auto&) { return EIO; }, false, 1},
      {"no entry",
       [](size_t, passwd** found, const auto&) {
         *found = nullptr;
         // Success with a null result is how getpwuid_r says that there is no such user, so one
         // call must be enough.
         return 0;
       },
       false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<size_t> rooms;
    // Stands in for the system's call while this row runs, noting each room offered before the
    // row's answer is given.
    const ScopedSystemCall<&SystemCalls::getpwuid_r> answering(
        [&](auto next, uid_t uid, passwd* entry, char* buffer, size_t size, passwd** found) {
          rooms.push_back(size);
          // The system's answer is wrapped up with FindUser's own buffer and entry, so a row that
          // passes on fills exactly what FindUser reads afterwards.
          return c.answer(size, found, [&] { return next(uid, entry, buffer, size, found); });
        });
    const auto user = posix::FindUser(kRoot);
    ASSERT_EQ(user.has_value(), c.found);
    if (user) {
      EXPECT_EQ(user->name, rootName);
      EXPECT_EQ(user->uid, kRoot);
      EXPECT_EQ(user->home, rootHome);
    }
    // The checks below use the last room, which exists only if at least one call was made.
    ASSERT_FALSE(rooms.empty());
    // Each room twice the one before, and an entry that never fits given up at a megabyte.
    for (size_t i = 1; i < rooms.size(); ++i) EXPECT_EQ(rooms[i], 2 * rooms[i - 1]);
    if (c.rooms != 0) {
      EXPECT_EQ(rooms.size(), c.rooms);
    } else {
      // A range and not one number, because the last size depends on the first. Doubling from 1024
      // reaches 1048576, while doubling from 1000 passes 1024000 and ends at 2048000; either way
      // just one size falls between one megabyte and two.
      EXPECT_GE(rooms.back(), size_t{1} << 20);
      EXPECT_LT(rooms.back(), size_t{2} << 20);
    }
  }
}

// Folders of other users are made by root only.
class PrefixOwnerAsRoot : public testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so the bodies may use nobody_
    // without checking it.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to other users";
    nobody_ = Nobody();
    if (!nobody_) GTEST_SKIP() << "there is no user nobody";
  }

  // A folder named `name` in the test's folder, owned by `owner`.
  fs::path OwnedFolder(const std::string& name, uid_t owner, mode_t mode = 0755) const {
    const fs::path folder = dir_.Path() / name;
    fs::create_directory(folder);
    // A group of -1 leaves the group unchanged. The checks here are EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    EXPECT_EQ(::chown(folder.c_str(), owner, static_cast<gid_t>(-1)), 0);
    // Set explicitly, since the umask cuts the mode that create_directory gives, and after the
    // change of owner, which can clear set-id bits.
    EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
    return folder;
  }

  testsupport::TempDir dir_{"dr4owner"};
  std::optional<posix::UserEntry> nobody_;
};

TEST_F(PrefixOwnerAsRoot, FindsTheOwnerOfTheFolderTheLinksLeadTo) {
  const fs::path users = OwnedFolder("users", nobody_->uid);
  const fs::path unknown = OwnedFolder("unknown", UnknownUid());
  const fs::path roots = OwnedFolder("roots", kRoot);
  // Root makes the link and therefore owns it, so finding nobody's uid through it shows that the
  // owner came from the folder at its end.
  fs::create_directory_symlink(users, dir_.Path() / "link");
  const struct {
    const char* name;
    fs::path prefix;
    TPrefixAccess access;
    uid_t uid;
    // Filled only when the identity is to be taken; for root's own folder and for an owner without
    // an entry it stays empty.
    String user;
  } cases[] = {
      {"a user's folder", users, TPrefixAccess::TakeOwner, nobody_->uid,
       Utf8ToString(nobody_->name)},
      {"a link to it, followed as Wine follows it", dir_.Path() / "link", TPrefixAccess::TakeOwner,
       nobody_->uid, Utf8ToString(nobody_->name)},
      {"an owner without a user entry", unknown, TPrefixAccess::UnknownOwner, UnknownUid(), u""},
      {"root's own folder", roots, TPrefixAccess::Own, kRoot, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnvVar prefix("WINEPREFIX", c.prefix.string());
    const platform::TPrefixOwner owner = platform::FindPrefixOwner();
    EXPECT_EQ(owner.Access, c.access);
    // The prefix is reported as it was named: for the link, the link's own path and not the folder
    // it leads to.
    EXPECT_EQ(owner.Prefix, Utf8ToString(c.prefix.string()));
    EXPECT_EQ(owner.Uid, c.uid);
    EXPECT_EQ(owner.User, c.user);
  }
}

TEST_F(PrefixOwnerAsRoot, AnOwnerWhoseEntryCannotBeReadIsUnknown) {
  const fs::path users = OwnedFolder("users", nobody_->uid);
  const ScopedEnvVar prefix("WINEPREFIX", users.string());
  // getpwuid_r returns its error number directly, so no errno is set here.
  const ScopedSystemCall<&SystemCalls::getpwuid_r> unreadable([](auto, auto...) { return EIO; });
  const platform::TPrefixOwner owner = platform::FindPrefixOwner();
  EXPECT_EQ(owner.Access, TPrefixAccess::UnknownOwner);
  // The uid comes from the folder and not from the user entry, so it is still reported.
  EXPECT_EQ(owner.Uid, nobody_->uid);
  EXPECT_EQ(owner.User, u"");
}

TEST_F(PrefixOwnerAsRoot, NoPrefixFolderSaysWhy) {
  // An empty home folder, so that ~/.wine is certain to be missing in the case that falls back to
  // it.
  testsupport::TempDir home("dr4home");
  testsupport::WriteFile(dir_.Path() / "file", "not a folder");
  const struct {
    const char* name;
    // Empty means that WINEPREFIX is unset, and the prefix is then looked for at .wine in HOME.
    std::optional<std::string> prefix;
    std::string reason;
  } cases[] = {
      {"no folder there", (dir_.Path() / "missing").string(), std::strerror(ENOENT)},
      {"a file there", (dir_.Path() / "file").string(), std::strerror(ENOTDIR)},
      {"no ~/.wine", std::nullopt, std::strerror(ENOENT)},
  };
  // Set for all the cases, though it matters only to the one without WINEPREFIX.
  const ScopedEnvVar homeVar("HOME", home.Path().string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnvVar prefix("WINEPREFIX", c.prefix);
    const platform::TPrefixOwner owner = platform::FindPrefixOwner();
    EXPECT_EQ(owner.Access, TPrefixAccess::NoPrefix);
    EXPECT_EQ(owner.Prefix, Utf8ToString(c.prefix.value_or((home.Path() / ".wine").string())));
    EXPECT_EQ(owner.Reason, Utf8ToString(c.reason));
  }
}

// ---- Taking the owner's identity, in a child process ------------------------------------------

// What a child process found after taking the owner's identity.
struct Taken {
  std::string failure;  // the answer; empty when done
  std::string calls;    // the identity calls in order, "name argument..." separated by "; "
  std::string ids;      // "uid R E S gid R E S groups G..."
  std::string home, user, logname, wineprefix, xdgRuntimeDir;
};

// Asks the system directly and not through SystemCalls, so that a fault placed on getresuid or
// getresgid deceives the code under test but not this report.
std::string Ids() {
  uid_t u[3];
  gid_t g[3];
  ::getresuid(&u[0], &u[1], &u[2]);
  ::getresgid(&g[0], &g[1], &g[2]);
  std::ostringstream ids;
  ids << "uid " << u[0] << ' ' << u[1] << ' ' << u[2] << " gid " << g[0] << ' ' << g[1] << ' '
      << g[2] << " groups";
  // The first call, with no room, gives the number of groups; the second fills them in, and the
  // list is cut to what it returned.
  std::vector<gid_t> groups(static_cast<size_t>(::getgroups(0, nullptr)));
  groups.resize(static_cast<size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
  for (gid_t group : groups) ids << ' ' << group;
  return ids.str();
}

// An unset variable gets a text of its own, so that the tests can tell it from one set to nothing.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "(unset)";
}

// Each identity call appends itself to `calls` and passes on; a fault put in before it takes
// the call from there.
std::vector<std::shared_ptr<void>> RecordCalls(std::string& calls) {
  // Holds a reference to the caller's text, which must therefore outlive the recorders returned
  // here.
  auto note = [&calls](const std::string& call) { calls += (calls.empty() ? "" : "; ") + call; };
  // Each replaced call has a type of its own; shared_ptr<void> lets them share one list and still
  // destroys each as what it is.
  return {std::make_shared<ScopedSystemCall<&SystemCalls::initgroups>>(
              [note](auto next, const char* user, gid_t group) {
                // Noted before passing on, so that a call which then fails is in the list too.
                note("initgroups " + std::string(user) + ' ' + std::to_string(group));
                return next(user, group);
              }),
          std::make_shared<ScopedSystemCall<&SystemCalls::setgid>>([note](auto next, gid_t group) {
            note("setgid " + std::to_string(group));
            return next(group);
          }),
          std::make_shared<ScopedSystemCall<&SystemCalls::setuid>>([note](auto next, uid_t user) {
            note("setuid " + std::to_string(user));
            return next(user);
          })};
}

using Faults = std::function<std::vector<std::shared_ptr<void>>()>;

// For trouble with the child itself. The other fields stay empty, and the reason appears where the
// test compares the answer.
Taken Failed(std::string why) {
  Taken taken;
  taken.failure = std::move(why);
  return taken;
}

// Runs TakePrefixOwnersIdentity for `owner` in a child process, with `faults` in force there.
Taken TakeInChild(const platform::TPrefixOwner& owner, const Faults& faults = {}) {
  // Carries the child's report back, since nothing that the child changes in its own memory
  // reaches the parent.
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return Failed("pipe failed");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    // Declared before the recorders, which write into it.
    std::string calls;
    // Installed after the fork, so the parent's system calls stay as they were.
    const auto installed = faults ? faults() : std::vector<std::shared_ptr<void>>{};
    // Must come after the faults: the last one installed is called first, so a call is recorded
    // and then meets the fault. The other way round, a refused call would be missing from the
    // list.
    const auto recorders = RecordCalls(calls);
    const std::string failure = StringToUtf8(platform::TakePrefixOwnersIdentity(owner));
    // One field a line, in the order in which the parent reads them back; a change here needs the
    // same change there.
    const std::string report = failure + '\n' + calls + '\n' + Ids() + '\n' + Env("HOME") + '\n' +
                               Env("USER") + '\n' + Env("LOGNAME") + '\n' + Env("WINEPREFIX") +
                               '\n' + Env("XDG_RUNTIME_DIR") + '\n';
    // A report cut short counts as a failed child. The child leaves by _exit, which runs no
    // destructors and no exit handlers, so the test's folders are still there for the parent.
    const bool written =
        ::write(pipeFds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buffer[4096];
  // Reads until end of file, which comes because the parent has closed its own writing end and the
  // child's closes when it exits. Reading before waiting also keeps a child with a long report
  // from blocking on a full pipe.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that was killed, or that could not write its whole report, has nothing worth
  // comparing.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Failed("the child failed");
  std::istringstream lines(report);
  Taken taken;
  // The same order as the report is written in. An empty first line is an empty failure, which
  // means that the identity was taken.
  for (std::string* field : {&taken.failure, &taken.calls, &taken.ids, &taken.home, &taken.user,
                             &taken.logname, &taken.wineprefix, &taken.xdgRuntimeDir}) {
    std::getline(lines, *field);
  }
  return taken;
}

// Adds to the root-only tests a prefix that belongs to nobody inside a home that belongs to root,
// with the environment root would have there. The switch itself runs in children, so this process
// stays root and can clean up.
class TakeIdentity : public PrefixOwnerAsRoot {
 protected:
  void SetUp() override {
    PrefixOwnerAsRoot::SetUp();
    // A skip in the base's SetUp returns from that function only; without this check the lines
    // below would use an empty nobody_.
    if (IsSkipped()) return;
    // Found through ~/.wine, so that the new HOME would move it unless it is kept.
    const fs::path home = OwnedFolder("home", kRoot);
    prefix_ = home / ".wine";
    fs::create_directory(prefix_);
    // Only .wine is handed over; the home around it stays root's, as when root runs the tool with
    // its own HOME.
    ASSERT_EQ(::chown(prefix_.c_str(), nobody_->uid, nobody_->gid), 0);
    homeVar_.emplace("HOME", home.string());
    prefixVar_.emplace("WINEPREFIX", std::nullopt);
    // Root's own folder, which the new identity must not keep using.
    xdgVar_.emplace("XDG_RUNTIME_DIR", "/run/user/0");
    // Looked up once in the parent with this environment in force; the children inherit both by
    // the fork.
    owner_ = platform::FindPrefixOwner();
    ASSERT_EQ(owner_.Access, TPrefixAccess::TakeOwner);
  }

  // Builds the text that Ids() gives once nobody's identity is fully taken, with real, effective
  // and saved ids all alike, so that the two can be compared as strings.
  std::string NobodysIds() const {
    // count goes in as the room available and comes back as the number of groups found, the
    // primary group among them, just as initgroups sets it.
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    ::getgrouplist(nobody_->name.c_str(), nobody_->gid, groups.data(), &count);
    groups.resize(static_cast<size_t>(std::max(count, 0)));
    // The system keeps the supplementary groups sorted.
    std::sort(groups.begin(), groups.end());
    std::string ids = "uid " + std::to_string(nobody_->uid) + ' ' + std::to_string(nobody_->uid) +
                      ' ' + std::to_string(nobody_->uid) + " gid " + std::to_string(nobody_->gid) +
                      ' ' + std::to_string(nobody_->gid) + ' ' + std::to_string(nobody_->gid) +
                      " groups";
    for (gid_t group : groups) ids += ' ' + std::to_string(group);
    return ids;
  }

  fs::path prefix_;
  // Optional so that they are set only once the test is known to run; a skipped test leaves the
  // environment alone.
  std::optional<ScopedEnvVar> homeVar_, prefixVar_, xdgVar_;
  platform::TPrefixOwner owner_;
};

// The order is part of the check: groups and group have to be changed while the process is still
// root, because after setuid it no longer has the right to.
TEST_F(TakeIdentity, TakesGroupsGroupAndUserForGoodAndTheOwnersEnvironment) {
  const Taken taken = TakeInChild(owner_);
  EXPECT_EQ(taken.failure, "");
  const std::string user = nobody_->name, uid = std::to_string(nobody_->uid),
                    gid = std::to_string(nobody_->gid);
  // The last call is the check that root cannot be taken back.
  EXPECT_EQ(taken.calls, "initgroups " + user + ' ' + gid + "; setgid " + gid + "; setuid " + uid +
                             "; setuid 0");
  EXPECT_EQ(taken.ids, NobodysIds());
  EXPECT_EQ(taken.home, nobody_->home);
  EXPECT_EQ(taken.user, user);
  EXPECT_EQ(taken.logname, user);
  // WINEPREFIX was unset before. It now names the prefix found through the old HOME, since .wine
  // in the new HOME would be another folder.
  EXPECT_EQ(taken.wineprefix, prefix_.string());
  EXPECT_EQ(taken.xdgRuntimeDir, "(unset)");
}

// A call that fails with `error` and goes no further.
template <auto Entry>
Faults Refuse(int error) {
  // Gives back a function and not the fault itself, so that the replacement is made when the child
  // calls it.
  return [error] {
    return std::vector<std::shared_ptr<void>>{
        std::make_shared<ScopedSystemCall<Entry>>([error](auto, auto...) {
          // The failure text expected is made from this error number, so it has to be in errno
          // when the call returns.
          errno = error;
          return -1;
        })};
  };
}

// The expected call lists also fix the order of the checks: the ids are read right after setuid,
// then root is tried with "setuid 0", and the capabilities are read last. A failed id check
// therefore ends without "setuid 0", while a failed capability check has it.
TEST_F(TakeIdentity, AnyStepThatFailsStopsTheSwitchThereAndLeavesTheEnvironment) {
  const std::string user = nobody_->name, uid = std::to_string(nobody_->uid),
                    gid = std::to_string(nobody_->gid);
  const std::string initgroups = "initgroups " + user + ' ' + gid;
  const std::string setgid = "setgid " + gid;
  const std::string setuid = "setuid " + uid;
  const struct {
    const char* name;
    Faults faults;
    std::string failure;
    std::string calls;
  } cases[] = {
      {"the supplementary groups", Refuse<&SystemCalls::initgroups>(EPERM),
       std::string("initgroups: ") + std::strerror(EPERM), initgroups},
      {"the group", Refuse<&SystemCalls::setgid>(EPERM),
       std::string("setgid: ") + std::strerror(EPERM), initgroups + "; " + setgid},
      {"the user", Refuse<&SystemCalls::setuid>(EAGAIN),
       std::string("setuid: ") + std::strerror(EAGAIN), initgroups + "; " + setgid + "; " + setuid},
      {"a user change that claims success but leaves root's ids",
       [] {
         // Nothing is changed although the answer is 0, so only reading the ids back can reveal
         // that the process is still root.
         return std::vector<std::shared_ptr<void>>{
             std::make_shared<ScopedSystemCall<&SystemCalls::setuid>>(
                 [](auto, uid_t) { return 0; })};
       },
       "setuid: the user and group ids are not all " + user + "'s",
       initgroups + "; " + setgid + "; " + setuid},
      {"root that can be taken back",
       [] {
         // The change to nobody is really made, and only the later attempt to return to root is
         // answered with success.
         return std::vector<std::shared_ptr<void>>{
             std::make_shared<ScopedSystemCall<&SystemCalls::setuid>>(
                 [](auto next, uid_t to) { return to == 0 ? 0 : next(to); })};
       },
       "setuid: root can be taken back", initgroups + "; " + setgid + "; " + setuid + "; setuid 0"},
      {"a capability left",
       [] {
         return std::vector<std::shared_ptr<void>>{
             std::make_shared<ScopedSystemCall<&SystemCalls::capget>>(
                 [](auto next, cap_user_header_t header, cap_user_data_t sets) {
                   // The system's answer is kept and one bit added. Each element of sets covers 32
                   // capabilities, so bit 0 of the second is number 32, which a check of the first
                   // element alone would miss.
                   const int result = next(header, sets);
                   sets[1].permitted = 1;  // a capability above 31, such as CAP_SETFCAP's
                   return result;
                 })};
       },
       "capget: capabilities are left", initgroups + "; " + setgid + "; " + setuid + "; setuid 0"},
      {"capabilities that cannot be read", Refuse<&SystemCalls::capget>(EINVAL),
       std::string("capget: ") + std::strerror(EINVAL),
       initgroups + "; " + setgid + "; " + setuid + "; setuid 0"},
      {"user ids that cannot be read", Refuse<&SystemCalls::getresuid>(EFAULT),
       std::string("getresuid: ") + std::strerror(EFAULT),
       initgroups + "; " + setgid + "; " + setuid},
      {"group ids that cannot be read", Refuse<&SystemCalls::getresgid>(EFAULT),
       std::string("getresgid: ") + std::strerror(EFAULT),
       initgroups + "; " + setgid + "; " + setuid},
      {"root's group left as the saved one",
       [] {
         return std::vector<std::shared_ptr<void>>{
             std::make_shared<ScopedSystemCall<&SystemCalls::getresgid>>(
                 [](auto next, gid_t* real, gid_t* effective, gid_t* saved) {
                   // Real and effective group are left as they are; a check that overlooked the
                   // saved id, from which a process may take a group back, would let this pass.
                   const int result = next(real, effective, saved);
                   *saved = 0;
                   return result;
                 })};
       },
       "setuid: the user and group ids are not all " + user + "'s",
       initgroups + "; " + setgid + "; " + setuid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a new fork, so a switch that got halfway in one row does not reach the
    // next.
    const Taken taken = TakeInChild(owner_, c.faults);
    EXPECT_EQ(taken.failure, c.failure);
    EXPECT_EQ(taken.calls, c.calls);
    EXPECT_EQ(taken.home, (dir_.Path() / "home").string());
    // Still unset, as HOME and XDG_RUNTIME_DIR still have their old values: the environment is
    // changed only after every step and check has passed.
    EXPECT_EQ(taken.wineprefix, "(unset)");
    EXPECT_EQ(taken.xdgRuntimeDir, "/run/user/0");
  }
}

TEST_F(TakeIdentity, AnOwnerWhoseEntryIsGoneIsNotTaken) {
  // Keeps the access and the prefix of a valid answer and changes the uid alone, so only the
  // look-up of the user can stop the switch.
  platform::TPrefixOwner gone = owner_;
  gone.Uid = UnknownUid();
  const struct {
    const char* name;
    platform::TPrefixOwner owner;
    Faults faults;
  } cases[] = {
      {"an owner whose entry is gone", gone, {}},
      {"an owner whose entry cannot be read", owner_,
       [] {
         // The owner was already found in the parent; this fault meets the second look-up, made
         // when the identity is taken.
         return std::vector<std::shared_ptr<void>>{
             std::make_shared<ScopedSystemCall<&SystemCalls::getpwuid_r>>(
                 [](auto, auto...) { return EIO; })};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Taken taken = TakeInChild(c.owner, c.faults);
    EXPECT_THAT(taken.failure, HasSubstr("no user entry"));
    // The look-up comes before the first identity call, so not even the groups have changed.
    EXPECT_EQ(taken.calls, "");
    // A part of the text only, because root's supplementary groups differ from system to system.
    EXPECT_THAT(taken.ids, HasSubstr("uid 0 0 0 gid 0 0 0"));
    EXPECT_EQ(taken.home, (dir_.Path() / "home").string());
  }
}

}  // namespace
