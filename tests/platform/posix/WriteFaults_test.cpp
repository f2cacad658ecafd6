// What a repair run leaves when a system call of the write path fails, one row per failure: the
// whole run (a quiet run, its record printed) on a prefix of its own on the real file system,
// with one entry of the system-call table made to fail at its Nth call while every other call
// stays real. Each row says what the user is told and what each database settings file holds
// after the run: its old content whole, the repaired content whole, or untouched since before the
// run; never a torn file, never a temporary file left beside it.
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "RunRecord.h"
#include "ToolRun.h"
#include "platform/posix/TempPrefix.h"
#include "support/FakeFrontEnd.h"
#include "support/PrintingHost.h"
#include "sysinfo/aaDotNetAppInfo.h"
#include "unixio/AtomicFile.h"
#include "unixio/SystemCalls.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::ScopedSystemCall;
using platform::posix::SystemCalls;
using testing::HasSubstr;
using testing::Not;

constexpr std::string_view kOld = "[Control]\r\nDataVersion=3\r\n";
constexpr std::string_view kRepaired =
    "[Control]\r\nDataVersion=3\r\nUpdate201610/CorporateNo=1\r\n";
constexpr std::string_view kNewFile = "[Control]\r\nUpdate201610/CorporateNo=1\r\n";

// ---- Faults -----------------------------------------------------------------------------------

// What a call concerns: its path arguments, or the file its descriptor (the first argument) has
// open. Read with the real calls, outside the table.
std::string Concerned(const char* path) {
  return path == nullptr ? "" : path;
}
std::string Concerned(int fd) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  return length > 0 ? std::string(target, static_cast<size_t>(length)) : "";
}
template <typename T>
std::string Concerned(const T& /*other*/) {
  return "";
}

// Which calls of one entry a fault takes: the Nth one (from 1) among those that concern a path
// containing `where` (any call when empty), or every one from the Nth on.
struct Which {
  std::string where;
  int nth = 1;
  bool every = false;
};

// Replaces the entry `Entry` for the scope: a call the fault takes does `act(real, args...)`,
// every other call goes to the real entry.
template <auto Entry, typename Act>
std::shared_ptr<void> Fault(Which which, Act act) {
  auto seen = std::make_shared<int>(0);
  return std::make_shared<ScopedSystemCall<Entry>>([which, act, seen](auto real, auto... args) {
    bool concerns = which.where.empty();
    if (!concerns) {
      const std::string paths[] = {Concerned(args)...};
      for (const std::string& path : paths) {
        concerns = concerns || path.find(which.where) != std::string::npos;
      }
    }
    if (concerns) {
      ++*seen;
      if (*seen == which.nth || (which.every && *seen > which.nth)) {
        return act(real, args...);
      }
    }
    return real(args...);
  });
}

// The call fails with `error` without doing anything.
auto Fails(int error) {
  return [error](auto real, auto... args) -> decltype(real(args...)) {
    errno = error;
    return -1;
  };
}

// A write that takes half of what it is given.
auto WritesHalf() {
  return [](auto real, int fd, const void* buffer, size_t size) {
    return real(fd, buffer, size > 1 ? size / 2 : size);
  };
}

// A write at an offset that takes half of what it is given.
auto WritesHalfAt() {
  return [](auto real, int fd, const void* buffer, size_t size, off_t offset) {
    return real(fd, buffer, size > 1 ? size / 2 : size, offset);
  };
}

// Runs `before` first, then the call.
auto After(std::function<void()> before) {
  return [before = std::move(before)](auto real, auto... args) {
    before();
    return real(args...);
  };
}

using Faults = std::vector<std::shared_ptr<void>>;

// The name `path` gives relative to the folder `dirFd` has open.
std::string At(int dirFd, const char* path) {
  return dirFd == AT_FDCWD || path[0] == '/' ? path : Concerned(dirFd) + "/" + path;
}

// A file system without unnamed files (O_TMPFILE): the new content goes to a named temporary
// file.
std::shared_ptr<void> NoUnnamedFiles(const Which& where) {
  return Fault<&SystemCalls::open>(where, [](auto real, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
      errno = EOPNOTSUPP;
      return -1;
    }
    return real(path, flags, mode);
  });
}

// What Debian's FUSE SMB client (smbnetfs) does to the calls on the folder `where` names
// (measured on a Samba server): no unnamed files, no hard links, no no-replace renames;
// attributes asked by name unsupported, listing them an I/O error; a file not cut through its
// descriptor (though through its name); a rename over a file removes the old file on the server
// first, then renames, and a file that is open here can be neither renamed nor removed.
Faults SmbMount(const std::string& where, bool listingUnsupported = false) {
  const Which every{where, 1, true};
  return Faults{
      NoUnnamedFiles(every),
      Fault<&SystemCalls::linkat>(every, Fails(EPERM)),
      Fault<&SystemCalls::renameat2>(every, Fails(EINVAL)),
      Fault<&SystemCalls::fgetxattr>(every, Fails(EOPNOTSUPP)),
      Fault<&SystemCalls::flistxattr>(every, Fails(listingUnsupported ? ENOTSUP : EIO)),
      Fault<&SystemCalls::ftruncate>(every, Fails(EIO)),
      Fault<&SystemCalls::rename>(every,
                                  [](auto real, const char* from, const char* to) {
                                    struct stat st {};
                                    const bool over = ::stat(to, &st) == 0;
                                    if (over && testsupport::OpenHere(to)) {
                                      errno = EBUSY;
                                      return -1;
                                    }
                                    if (over) ::unlink(to);
                                    if (testsupport::OpenHere(from)) {
                                      errno = EBUSY;
                                      return -1;
                                    }
                                    return real(from, to);
                                  }),
      Fault<&SystemCalls::unlinkat>(every, [](auto real, int dirFd, const char* path, int flags) {
        if (testsupport::OpenHere(At(dirFd, path))) {
          errno = EBUSY;
          return -1;
        }
        return real(dirFd, path, flags);
      })};
}

// ---- The product --------------------------------------------------------------------------------

// What a database settings file is made to be before the run, beyond holding kOld.
enum class Before {
  Plain,
  Missing,     // no file yet: the run creates it
  HardLinked,  // a second name elsewhere in the folder: written in place
  Attributed,  // an extended attribute to carry over
  OtherOwner,  // another user's file, writable by all
};

// What a file must hold after the run.
struct Left {
  enum class Kind { Bytes, Untouched } kind = Kind::Bytes;
  std::string bytes;
};
Left Old() {
  return {Left::Kind::Bytes, std::string(kOld)};
}
Left Repaired() {
  return {Left::Kind::Bytes, std::string(kRepaired)};
}
Left Holding(std::string_view bytes) {
  return {Left::Kind::Bytes, std::string(bytes)};
}
Left Untouched() {
  return {Left::Kind::Untouched, std::string(kOld)};
}

constexpr char kDone[] = "done (正常に終了しました)";
std::string CannotWrite(int folder) {
  return "stopped (中断しました): C:\\Db" + std::to_string(folder) +
         "\\DRKANYO.INI に書き込めません";
}

struct Row {
  const char* name;
  Before db2 = Before::Plain;
  std::function<Faults(const fs::path& db2)> faults;
  std::string told;  // in the record's result line
  Left db1, db2Left, db3;
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

class WriteFaults : public testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    prefix_.WriteSystemReg("win64",
                           "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\U"
                           "ninstall\\\\DR4DD] 0\n"
                           "\"InstallDirectory\"=\"C:\\\\QOR\\\\DR4\"\n"
                           "\"QORVersionString\"=\"2016\"\n");
    testsupport::WriteFile(prefix_.OnDriveC(u"QOR\\DR4\\QORSetup.ini"),
                           "[Setup]\r\nProgramID=DR4DD\r\n");
    testsupport::WriteFile(prefix_.OnDriveC(u"QOR\\DR4\\NLB_DR4.ini"),
                           "[DB1]\r\nDbFolder=C:\\Db1\r\n[DB2]\r\nDbFolder=C:\\Db2\r\n"
                           "[DB3]\r\nDbFolder=C:\\Db3\r\n");
    for (int folder = 1; folder <= 3; ++folder) {
      fs::create_directories(Db(folder).parent_path());
      if (folder != 2 || GetParam().db2 != Before::Missing) {
        testsupport::WriteFile(Db(folder), kOld);
      }
    }
    switch (GetParam().db2) {
      case Before::Plain:
      case Before::Missing:
        break;
      case Before::HardLinked:
        fs::create_hard_link(Db(2), Db(2).parent_path() / "DRKANYO.BAK");
        break;
      case Before::Attributed:
        if (::setxattr(Db(2).c_str(), "user.dr4", "kept", 4, 0) != 0) {
          GTEST_SKIP() << "no extended attributes on this file system";
        }
        break;
      case Before::OtherOwner:
        if (::geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
        ASSERT_EQ(::chown(Db(2).c_str(), 54321, 54321), 0);
        fs::permissions(Db(2), fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                   ~fs::perms::others_exec);
        break;
    }
    // A time in the past, so that any write shows in the modification time.
    const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Db(3).c_str(), past, 0), 0);
    ASSERT_EQ(::stat(Db(3).c_str(), &db3Before_), 0);
    // The table of registered systems is built once per process; each run looks afresh.
    FreeDotNetSysArray();
  }
  void TearDown() override { FreeDotNetSysArray(); }

  fs::path Db(int folder) const {
    return prefix_.DriveC() / ("Db" + std::to_string(folder)) / "DRKANYO.INI";
  }

  void ExpectLeft(int folder, const Left& left) {
    SCOPED_TRACE("Db" + std::to_string(folder));
    EXPECT_EQ(testsupport::ReadFile(Db(folder)), left.bytes);
    if (left.kind == Left::Kind::Untouched) {
      struct stat now {};
      ASSERT_EQ(::stat(Db(folder).c_str(), &now), 0);
      EXPECT_EQ(now.st_ino, db3Before_.st_ino);
      EXPECT_EQ(now.st_mtim.tv_sec, db3Before_.st_mtim.tv_sec);
      EXPECT_EQ(now.st_ctim.tv_nsec, db3Before_.st_ctim.tv_nsec);
    }
    for (const auto& entry : fs::directory_iterator(Db(folder).parent_path())) {
      EXPECT_FALSE(
          platform::posix::TemporaryNames::IsOf(Db(folder), entry.path().filename().string()))
          << "left behind: " << entry.path();
    }
  }

  testprefix::TempPrefix prefix_;
  struct stat db3Before_ {};
};

TEST_P(WriteFaults, LeavesEachFileWholeAndSaysWhatHappened) {
  const Row& row = GetParam();
  PrintingHost host;
  FakeFrontEnd boxes;
  int code = -1;
  {
    const Faults faults = row.faults ? row.faults(Db(2).parent_path()) : Faults();
    code = RunTool({u"/quiet"}, host);
  }
  SCOPED_TRACE(host.out + host.err);
  const bool done = row.told == kDone;
  EXPECT_EQ(code, done ? ExitDone : ExitStopped);
  EXPECT_THAT(host.out, HasSubstr("quiet\tresult\t" + row.told));
  if (!done) {
    EXPECT_THAT(host.out, Not(HasSubstr(kDone)));
  }
  EXPECT_TRUE(boxes.Events().empty());
  ExpectLeft(1, row.db1);
  ExpectLeft(2, row.db2Left);
  ExpectLeft(3, row.db3);
  // The record tells each folder as it ended: never repaired where the old content is (a write
  // in place whose sync failed may have landed and is an error all the same).
  const Left* left[] = {&row.db1, &row.db2Left, &row.db3};
  for (int folder = 1; folder <= 3; ++folder) {
    const std::string line = "quiet\t[DB" + std::to_string(folder) + "]\trepaired ";
    if (done && left[folder - 1]->bytes == kRepaired) {
      EXPECT_THAT(host.out, HasSubstr(line)) << "DB" << folder;
    } else if (left[folder - 1]->bytes == kOld) {
      EXPECT_THAT(host.out, Not(HasSubstr(line))) << "DB" << folder;
    }
  }
}

// Calls on the second folder only: its files, named or not, and the folder itself.
Which InDb2(int nth = 1, bool every = false) {
  return {"/Db2/", nth, every};
}
Which AnyCall(int nth = 1, bool every = false) {
  return {"", nth, every};
}

const Row kRows[] = {
    {"nothing fails", Before::Plain, {}, kDone, Repaired(), Repaired(), Repaired()},
    // The new content cannot be written: nothing of it reaches the file, and the run stops there.
    {"ENOSPC writing the new file", Before::Plain,
     [](const fs::path&) { return Faults{Fault<&SystemCalls::write>(InDb2(), Fails(ENOSPC))}; },
     CannotWrite(2), Repaired(), Old(), Untouched()},
    {"a short write, then ENOSPC", Before::Plain,
     [](const fs::path&) {
       return Faults{Fault<&SystemCalls::write>(InDb2(2), Fails(ENOSPC)),
                     Fault<&SystemCalls::write>(InDb2(1), WritesHalf())};
     },
     CannotWrite(2), Repaired(), Old(), Untouched()},
    {"a short write", Before::Plain,
     [](const fs::path&) { return Faults{Fault<&SystemCalls::write>(InDb2(), WritesHalf())}; },
     kDone, Repaired(), Repaired(), Repaired()},
    {"EACCES creating the new file: written in place", Before::Plain,
     [](const fs::path&) {
       return Faults{Fault<&SystemCalls::open>(
           InDb2(1, true), [](auto next, const char* path, int flags, mode_t mode) {
             if ((flags & (O_CREAT | O_TMPFILE)) == 0) return next(path, flags, mode);
             errno = EACCES;
             return -1;
           })};
     },
     kDone, Repaired(), Repaired(), Repaired()},
    // Durability: a batch's sync that fails has each file synced on its own; a file whose data
    // cannot be made durable keeps its old content; a last sync that fails is an error.
    {"syncfs failing at the batch", Before::Plain,
     [](const fs::path&) { return Faults{Fault<&SystemCalls::syncfs>(AnyCall(1), Fails(EIO))}; },
     kDone, Repaired(), Repaired(), Repaired()},
    {"syncfs and then fdatasync failing for one file", Before::Plain,
     [](const fs::path&) {
       return Faults{Fault<&SystemCalls::syncfs>(AnyCall(1, true), Fails(EIO)),
                     Fault<&SystemCalls::fdatasync>(InDb2(), Fails(EIO))};
     },
     CannotWrite(2), Repaired(), Old(), Repaired()},
    {"syncfs failing at the final commit", Before::Plain,
     [](const fs::path&) { return Faults{Fault<&SystemCalls::syncfs>(AnyCall(2), Fails(EIO))}; },
     CannotWrite(1), Repaired(), Repaired(), Repaired()},
    // What the file is cannot be carried over: written in place instead.
    {"fchown refused", Before::OtherOwner,
     [](const fs::path&) {
       return Faults{Fault<&SystemCalls::fchown>(InDb2(1, true), Fails(EPERM))};
     },
     kDone, Repaired(), Repaired(), Repaired()},
    {"fsetxattr refused", Before::Attributed,
     [](const fs::path&) {
       return Faults{Fault<&SystemCalls::fsetxattr>(InDb2(1, true), Fails(ENOTSUP))};
     },
     kDone, Repaired(), Repaired(), Repaired()},
    {"flistxattr failing", Before::Plain,
     [](const fs::path&) {
       return Faults{Fault<&SystemCalls::flistxattr>(InDb2(1, true), Fails(EIO))};
     },
     kDone, Repaired(), Repaired(), Repaired()},
    // A folder on a file server through a client that cannot replace a file in one step: each
    // file is written in place, every line kept and nothing left beside it.
    {"a FUSE SMB mount", Before::Plain, [](const fs::path&) { return SmbMount("/Db2"); }, kDone,
     Repaired(), Repaired(), Repaired()},
    {"a FUSE SMB mount whose attribute list is unsupported", Before::Plain,
     [](const fs::path&) { return SmbMount("/Db2", true); }, kDone, Repaired(), Repaired(),
     Repaired()},
    {"a new file on a FUSE SMB mount", Before::Missing,
     [](const fs::path&) { return SmbMount("/Db2"); }, kDone, Repaired(), Holding(kNewFile),
     Repaired()},
    // Placing the new files.
    {"linkat meeting EEXIST every time", Before::Plain,
     [](const fs::path&) {
       return Faults{Fault<&SystemCalls::linkat>(AnyCall(1, true), Fails(EEXIST))};
     },
     CannotWrite(1), Old(), Old(), Old()},
    {"renameat2 answering EINVAL (no no-replace renames)", Before::Missing,
     [](const fs::path&) {
       return Faults{Fault<&SystemCalls::renameat2>(AnyCall(1, true), Fails(EINVAL))};
     },
     kDone, Repaired(), Holding(kNewFile), Repaired()},
    // A client that renames over a file by removing it first, and then fails the rename: the old
    // content is made anew in its place.
    {"rename removing the old file, then failing", Before::Plain,
     [](const fs::path&) {
       return Faults{
           Fault<&SystemCalls::rename>(InDb2(1, true), [](auto, const char*, const char* to) {
             ::unlink(to);
             errno = EBUSY;
             return -1;
           })};
     },
     CannotWrite(2), Repaired(), Old(), Repaired()},
    {"rename answering EXDEV", Before::Plain,
     [](const fs::path&) { return Faults{Fault<&SystemCalls::rename>(InDb2(), Fails(EXDEV))}; },
     CannotWrite(2), Repaired(), Old(), Repaired()},
    {"rename answering EACCES once", Before::Plain,
     [](const fs::path&) { return Faults{Fault<&SystemCalls::rename>(InDb2(), Fails(EACCES))}; },
     kDone, Repaired(), Repaired(), Repaired()},
    {"rename answering EACCES every time: written in place", Before::Plain,
     [](const fs::path&) {
       return Faults{Fault<&SystemCalls::rename>(InDb2(1, true), Fails(EACCES))};
     },
     kDone, Repaired(), Repaired(), Repaired()},
    {"the file changed by another program while its new content waited", Before::Plain,
     [](const fs::path& db2) {
       return Faults{Fault<&SystemCalls::syncfs>(
           AnyCall(1), After([db2] {
             testsupport::WriteFile(db2 / "DRKANYO.INI", "[Control]\r\nDataVersion=4\r\n");
           }))};
     },
     kDone, Repaired(), Holding("[Control]\r\nDataVersion=4\r\nUpdate201610/CorporateNo=1\r\n"),
     Repaired()},
    // A second run, started at the same moment, puts the same repair in place first: this run
    // finds the file repaired when it comes to place its own, and ends done as well.
    {"a second run placed the same repair while this one's waited", Before::Plain,
     [](const fs::path& db2) {
       return Faults{
           Fault<&SystemCalls::syncfs>(AnyCall(1), After([db2] {
                                         testsupport::WriteFile(db2 / "DRKANYO.NEW", kRepaired);
                                         fs::rename(db2 / "DRKANYO.NEW", db2 / "DRKANYO.INI");
                                       }))};
     },
     kDone, Repaired(), Repaired(), Repaired()},
    // Another program moves the first file, whose new content waits, to the second folder and
    // puts a new first file in its place: the second folder's file is the waiting one's old file
    // by device and inode, changed since, and must be read and repaired as it is now. (A file
    // system that hands a freed inode number to the next new file, as ext4 does at once, makes
    // the same meeting out of a replaced file and any file made after it.)
    {"the waiting file moved to the next folder by another program", Before::Plain,
     [](const fs::path& db2) {
       return Faults{Fault<&SystemCalls::open>(InDb2(), After([db2] {
                                                 const fs::path db1 =
                                                     db2.parent_path() / "Db1" / "DRKANYO.INI";
                                                 fs::rename(db1, db2 / "DRKANYO.INI");
                                                 testsupport::WriteFile(db1, kOld);
                                               }))};
     },
     kDone, Repaired(), Repaired(), Repaired()},
    // Written in place (a second hard link): a write that fails midway puts the old content back.
    {"in place: ENOSPC midway", Before::HardLinked,
     [](const fs::path&) {
       return Faults{Fault<&SystemCalls::pwrite>(InDb2(2), Fails(ENOSPC)),
                     Fault<&SystemCalls::pwrite>(InDb2(1), WritesHalfAt())};
     },
     CannotWrite(2), Repaired(), Old(), Untouched()},
    // A failed sync puts the old content back, which is shorter: the file is cut through its name
    // where its descriptor cannot cut it.
    {"in place: fdatasync failing, the old content cut through the file's name", Before::HardLinked,
     [](const fs::path&) {
       return Faults{Fault<&SystemCalls::fdatasync>(InDb2(), Fails(EIO)),
                     Fault<&SystemCalls::ftruncate>(InDb2(1, true), Fails(EIO))};
     },
     CannotWrite(2), Repaired(), Old(), Untouched()},
    {"in place: fdatasync failing", Before::HardLinked,
     [](const fs::path&) { return Faults{Fault<&SystemCalls::fdatasync>(InDb2(), Fails(EIO))}; },
     CannotWrite(2), Repaired(), Old(), Untouched()},
    // A call a signal interrupts is made again.
    {"EINTR from open", Before::Plain,
     [](const fs::path&) { return Faults{Fault<&SystemCalls::open>(InDb2(), Fails(EINTR))}; },
     kDone, Repaired(), Repaired(), Repaired()},
    {"EINTR from read", Before::Plain,
     [](const fs::path&) { return Faults{Fault<&SystemCalls::read>(InDb2(), Fails(EINTR))}; },
     kDone, Repaired(), Repaired(), Repaired()},
    {"EINTR from write", Before::Plain,
     [](const fs::path&) { return Faults{Fault<&SystemCalls::write>(InDb2(), Fails(EINTR))}; },
     kDone, Repaired(), Repaired(), Repaired()},
    {"EINTR from flock", Before::Plain,
     [](const fs::path&) {
       // Locked is a named temporary file, which a write that died would leave over.
       return Faults{NoUnnamedFiles(InDb2(1, true)),
                     Fault<&SystemCalls::flock>(InDb2(), Fails(EINTR))};
     },
     kDone, Repaired(), Repaired(), Repaired()},
    {"EINTR from syncfs", Before::Plain,
     [](const fs::path&) { return Faults{Fault<&SystemCalls::syncfs>(AnyCall(), Fails(EINTR))}; },
     kDone, Repaired(), Repaired(), Repaired()},
    {"EINTR from fdatasync", Before::HardLinked,
     [](const fs::path&) { return Faults{Fault<&SystemCalls::fdatasync>(InDb2(), Fails(EINTR))}; },
     kDone, Repaired(), Repaired(), Repaired()},
    {"EINTR from pwrite", Before::HardLinked,
     [](const fs::path&) { return Faults{Fault<&SystemCalls::pwrite>(InDb2(), Fails(EINTR))}; },
     kDone, Repaired(), Repaired(), Repaired()},
    {"EINTR from ftruncate", Before::HardLinked,
     [](const fs::path&) {
       return Faults{Fault<&SystemCalls::fdatasync>(InDb2(), Fails(EIO)),
                     Fault<&SystemCalls::ftruncate>(InDb2(), Fails(EINTR))};
     },
     CannotWrite(2), Repaired(), Old(), Untouched()},
};

std::string RowName(const testing::TestParamInfo<Row>& info) {
  std::string name;
  for (const char c : std::string_view(info.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteFaults, testing::ValuesIn(kRows), RowName);

}  // namespace
