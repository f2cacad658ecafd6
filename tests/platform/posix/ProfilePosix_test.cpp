// The profile files of the Linux build against the conformance suite, in a folder on drive C of a
// prefix of the test's own and in a folder on a file server named by its UNC path; and where a
// write lands for every form of path that Windows under Wine takes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ProfileConformance.h"
#include "platform/WinError.h"
#include "platform/posix/TempPrefix.h"
#include "support/FakeProfile.h"
#include "unixio/SystemCalls.h"

namespace {

namespace fs = std::filesystem;

// The service is the process's own: what a test wrote is placed before its prefix goes, so that
// nothing stays owed to the next test.
void PlaceWaitingWrites() {
  std::vector<platform::TWriteFailure> ignored;
  static_cast<void>(platform::IProfile::Native().Commit(ignored));
}

class PosixProfileWorld {
 public:
  PosixProfileWorld() { fs::create_directories(prefix_.OnDriveC(u"Test")); }
  ~PosixProfileWorld() { PlaceWaitingWrites(); }

  platform::IProfile& Profile() { return platform::IProfile::Native(); }
  String PathOf(StringView name) const { return u"C:\\Test\\" + String(name); }
  String InMissingFolder() const { return u"C:\\Test\\Missing\\a.ini"; }

 private:
  testprefix::TempPrefix prefix_;
};

// A database folder on a file server: \\fileserver\share\DB9 is
// dosdevices/unc/fileserver/share/DB9.
class PosixUncProfileWorld {
 public:
  PosixUncProfileWorld() {
    fs::create_directories(prefix_.Dir() / "dosdevices" / "unc" / "fileserver" / "share" / "DB9");
  }
  ~PosixUncProfileWorld() { PlaceWaitingWrites(); }

  platform::IProfile& Profile() { return platform::IProfile::Native(); }
  String PathOf(StringView name) const { return u"\\\\fileserver\\share\\DB9\\" + String(name); }
  String InMissingFolder() const { return u"\\\\fileserver\\share\\DB9\\Missing\\a.ini"; }

 private:
  testprefix::TempPrefix prefix_;
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Posix, ProfileConformance, PosixProfileWorld);
INSTANTIATE_TYPED_TEST_SUITE_P(PosixUnc, ProfileConformance, PosixUncProfileWorld);
}  // namespace conformance

namespace {

// Every file below the prefix's folder, by its path relative to it.
std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(dir).string());
  }
  return files;
}

struct Landing {
  const char16_t* file;  // as the run names it
  const char* lands;     // where the write lands in the prefix; none when it fails
};

// Where Windows under Wine writes each file, from dosdevices/unc/fileserver/share/DB9,
// unc/UPSRV/UPSHARE/DB9, unc/ｓｒｖ/share, unc/lonesrv and drive C's DB\F1. The profile functions
// normalize the name before they open it, and opening normalizes it again.
const Landing kLandings[] = {
    {u"\\\\fileserver\\share\\DB9\\DRKANYO.INI", "dosdevices/unc/fileserver/share/DB9/DRKANYO.INI"},
    // Server, share and folders of other case, both ways round.
    {u"\\\\FILESERVER\\SHARE\\DB9\\U1.INI", "dosdevices/unc/fileserver/share/DB9/U1.INI"},
    {u"\\\\FileServer\\Share\\db9\\u2.ini", "dosdevices/unc/fileserver/share/DB9/u2.ini"},
    {u"\\\\upsrv\\upshare\\db9\\U3.INI", "dosdevices/unc/UPSRV/UPSHARE/DB9/U3.INI"},
    {u"\\\\ＳＲＶ\\SHARE\\FW.INI", "dosdevices/unc/ｓｒｖ/share/FW.INI"},
    // The same folder through the NT namespace and with slashes.
    {u"\\\\?\\UNC\\fileserver\\share\\DB9\\A.INI", "dosdevices/unc/fileserver/share/DB9/A.INI"},
    {u"\\\\?\\unc\\fileserver\\share\\DB9\\B.INI", "dosdevices/unc/fileserver/share/DB9/B.INI"},
    {u"\\\\.\\UNC\\fileserver\\share\\DB9\\C.INI", "dosdevices/unc/fileserver/share/DB9/C.INI"},
    {u"\\\\?\\UNC/fileserver/share/DB9/J.INI", "dosdevices/unc/fileserver/share/DB9/J.INI"},
    {u"//fileserver/share/DB9/G.INI", "dosdevices/unc/fileserver/share/DB9/G.INI"},
    {u"\\\\fileserver/share\\DB9/H.INI", "dosdevices/unc/fileserver/share/DB9/H.INI"},
    {u"/\\fileserver\\share\\DB9\\H2.INI", "dosdevices/unc/fileserver/share/DB9/H2.INI"},
    {u"\\\\\\fileserver\\share\\DB9\\TS.INI", "dosdevices/unc/fileserver/share/DB9/TS.INI"},
    // A drive through the NT namespace.
    {u"\\\\.\\C:\\DB\\F1\\D.INI", "drive_c/DB/F1/D.INI"},
    {u"\\\\?\\C:\\DB\\F1\\E.INI", "drive_c/DB/F1/E.INI"},
    {u"\\\\.\\c:\\DB\\F1\\E2.INI", "drive_c/DB/F1/E2.INI"},
    {u"\\\\?\\C:/DB/F1/F.INI", "drive_c/DB/F1/F.INI"},
    {u"//?/C:/DB/F1/I.INI", "drive_c/DB/F1/I.INI"},
    {u"\\\\?\\C:\\..\\c:\\DB\\F1\\X1.INI", "drive_c/DB/F1/X1.INI"},
    {u"\\\\.\\C:\\..\\..\\c:\\DB\\F1\\X2.INI", "drive_c/DB/F1/X2.INI"},
    {u"\\\\?\\C:\\DB\\F1\\..\\F1\\Q.INI", "drive_c/DB/F1/Q.INI"},
    // What lies right in a share, a server or the UNC folder.
    {u"\\\\fileserver\\share\\ROOT.INI", "dosdevices/unc/fileserver/share/ROOT.INI"},
    {u"\\\\fileserver\\M3.INI", "dosdevices/unc/fileserver/M3.INI"},
    {u"\\\\lonesrv\\M3b.INI", "dosdevices/unc/lonesrv/M3b.INI"},
    {u"\\\\?\\UNC\\fileserver\\M5.INI", "dosdevices/unc/fileserver/M5.INI"},
    {u"\\\\?\\UNC\\M6.INI", "dosdevices/unc/M6.INI"},
    {u"\\\\.\\UNC\\M7.INI", "dosdevices/unc/M7.INI"},
    // ".." holds at the share, but not in the NT namespace.
    {u"\\\\fileserver\\share\\DB9\\..\\..\\..\\DD.INI", "dosdevices/unc/fileserver/share/DD.INI"},
    {u"\\\\fileserver\\share\\..\\P3.INI", "dosdevices/unc/fileserver/share/P3.INI"},
    {u"\\\\?\\UNC\\fileserver\\share\\DB9\\..\\..\\..\\DD2.INI", "dosdevices/unc/DD2.INI"},
    // Dots, blanks and doubled separators.
    {u"\\\\fileserver\\share\\DB9.\\TD.INI", "dosdevices/unc/fileserver/share/DB9/TD.INI"},
    {u"\\\\fileserver\\share\\DB9\\TB3.INI ", "dosdevices/unc/fileserver/share/DB9/TB3.INI"},
    {u"\\\\fileserver\\share\\DB9\\DOT13.INI.", "dosdevices/unc/fileserver/share/DB9/DOT13.INI"},
    {u"\\\\fileserver\\share\\DB9\\.\\S.INI", "dosdevices/unc/fileserver/share/DB9/S.INI"},
    {u"\\\\fileserver\\share\\DB9\\\\E2.INI", "dosdevices/unc/fileserver/share/DB9/E2.INI"},
    {u"\\\\?\\UNC\\fileserver\\share\\\\DB9\\E7.INI", "dosdevices/unc/fileserver/share/DB9/E7.INI"},
    {u"\\\\?\\UNC\\fileserver.\\share\\DB9\\SD4.INI",
     "dosdevices/unc/fileserver/share/DB9/SD4.INI"},
    {u"C:\\DB\\F1\\TB4.INI ", "drive_c/DB/F1/TB4.INI"},
    {u"\\\\?\\C:\\DB\\F1\\TB5.INI ", "drive_c/DB/F1/TB5.INI"},
    {u"C:\\DB.\\F1\\DOT3.INI", "drive_c/DB/F1/DOT3.INI"},
    {u"C:\\DB\\F1..\\DOT5.INI", "drive_c/DB/F1/DOT5.INI"},
    {u"C:\\DB\\F1\\DOT9.INI. .", "drive_c/DB/F1/DOT9.INI"},
    {u"\\\\?\\C:\\DB.\\F1\\DOT10.INI", "drive_c/DB/F1/DOT10.INI"},
    {u"C:\\DB\\\\F1\\E4.INI", "drive_c/DB/F1/E4.INI"},
    // A server alone is a file in the UNC folder.
    {u"\\\\server", "dosdevices/unc/server"},
    // Nothing is written where Windows writes nothing.
    {u"\\\\fileserver\\noshare\\DB9\\M1.INI", nullptr},
    {u"\\\\noserver\\share\\M2.INI", nullptr},
    {u"\\\\fileserver\\\\M4.INI", nullptr},
    {u"\\\\fileserver\\share\\\\DB9\\E.INI", nullptr},
    {u"\\\\fileserver\\..\\share\\DB9\\P4.INI", nullptr},
    {u"\\\\fileserver\\..\\fileserver\\share\\P.INI", nullptr},
    {u"\\\\fileserver\\share.\\DB9\\SD.INI", nullptr},
    {u"\\\\fileserver.\\share\\DB9\\SD2.INI", nullptr},
    {u"\\\\fileserver \\share\\DB9\\SD3.INI", nullptr},
    {u"\\\\fileserver\\share\\DB9 \\TB.INI", nullptr},
    {u"\\\\fileserver\\share\\DB9\\sub\\NOFOLDER.INI", nullptr},
    {u"\\\\?\\UNC\\fileserver\\share\\..\\..\\..\\..\\..\\UX.INI", nullptr},
    {u"\\\\.\\C:\\..\\DB\\F1\\DOT.INI", nullptr},
    {u"\\\\?\\C:\\..\\DB\\F1\\DOT2.INI", nullptr},
    {u"\\\\.\\C:DOTC.INI", nullptr},
    {u"\\\\?\\C:QC.INI", nullptr},
    {u"\\\\.\\Q:\\x.INI", nullptr},
    {u"\\\\?\\GLOBALROOT\\??\\C:\\DB\\F1\\GR.INI", nullptr},
    {u"\\??\\C:\\DB\\F1\\NT.INI", nullptr},
    {u"C:\\DB\\F1 \\TB2.INI", nullptr},
    {u"C:\\DB\\F1. \\DOT6.INI", nullptr},
    {u"C:\\DB\\F1 .\\DOT7.INI", nullptr},
    {u"\\\\", nullptr},
    {u"\\\\?\\", nullptr},
    {u"\\\\.\\", nullptr},
};

class PosixProfileLanding : public testing::TestWithParam<Landing> {
 protected:
  PosixProfileLanding() {
    const fs::path unc = prefix_.Dir() / "dosdevices" / "unc";
    for (const char* folder :
         {"fileserver/share/DB9", "UPSRV/UPSHARE/DB9", "ｓｒｖ/share", "lonesrv"}) {
      fs::create_directories(unc / folder);
    }
    fs::create_directories(prefix_.OnDriveC(u"DB\\F1"));
  }
  ~PosixProfileLanding() override { PlaceWaitingWrites(); }

  testprefix::TempPrefix prefix_;
};

TEST_P(PosixProfileLanding, WritesWhereWindowsWrites) {
  const Landing& c = GetParam();
  auto& profile = platform::IProfile::Native();
  const std::set<std::string> before = FilesIn(prefix_.Dir());
  const bool written = profile.WriteString(c.file, u"Control", u"Update201610/CorporateNo", u"1");
  std::vector<platform::TWriteFailure> failed;
  ASSERT_TRUE(profile.Commit(failed)) << testing::PrintToString(failed);
  std::set<std::string> made;
  for (const std::string& file : FilesIn(prefix_.Dir())) {
    if (!before.contains(file)) made.insert(file);
  }
  EXPECT_EQ(written, c.lands != nullptr);
  EXPECT_EQ(made, c.lands ? std::set<std::string>{c.lands} : std::set<std::string>{});
  // Read back through the same name.
  if (c.lands) {
    EXPECT_EQ(profile.ReadString(c.file, u"Control", u"Update201610/CorporateNo", u""), u"1");
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, PosixProfileLanding, testing::ValuesIn(kLandings),
                         [](const testing::TestParamInfo<Landing>& param) {
                           return "Form" + std::to_string(param.index);
                         });

// Without dosdevices/unc, or with it named in upper case, no UNC path names a file.
TEST(PosixProfileUnc, NoUncFolderNoFileServer) {
  testprefix::TempPrefix prefix;
  auto& profile = platform::IProfile::Native();
  for (const char* folder : {"", "UNC"}) {
    SCOPED_TRACE(folder);
    if (*folder)
      fs::create_directories(prefix.Dir() / "dosdevices" / folder / "fileserver" / "share");
    for (const char16_t* file :
         {u"\\\\fileserver\\share\\DRKANYO.INI", u"\\\\?\\UNC\\fileserver\\share\\DRKANYO.INI"}) {
      EXPECT_FALSE(profile.WriteString(file, u"Control", u"k", u"1"));
      EXPECT_EQ(profile.ReadString(file, u"Control", u"k", u"-"), u"-");
    }
  }
}

// A write through the service that fails says why in the system's words, a Windows error code,
// where it failed: the write itself, or the commit that was to place it or make it durable. The
// errno each failure meets becomes the code a Windows run meets for it.
TEST(PosixProfileFailure, SaysWhyAsWindowsSaysIt) {
  using platform::posix::ScopedSystemCall;
  using platform::posix::SystemCalls;
  namespace winerror = platform::winerror;
  using Faults = std::vector<std::shared_ptr<void>>;
  const auto writesFail = [](int error) {
    return [error] {
      return Faults{std::make_shared<ScopedSystemCall<&SystemCalls::write>>(
          [error](const auto&, auto...) -> ssize_t {
            errno = error;
            return -1;
          })};
    };
  };
  const auto syncsFail = [](int error) {
    return [error] {
      const auto fails = [error](const auto&, auto...) {
        errno = error;
        return -1;
      };
      return Faults{std::make_shared<ScopedSystemCall<&SystemCalls::syncfs>>(fails),
                    std::make_shared<ScopedSystemCall<&SystemCalls::fdatasync>>(fails)};
    };
  };
  const auto none = [] { return Faults{}; };
  testprefix::TempPrefix prefix;
  const fs::path folder = prefix.OnDriveC(u"DB");
  const fs::path file = folder / "DRKANYO.INI";
  const String name = u"C:\\DB\\DRKANYO.INI";
  const struct {
    const char* what;
    std::function<Faults()> arrange;  // around the write
    std::function<void()> meanwhile;  // between the write and the commit
    String file;
    String value;
    uint32_t writeError;   // 0: the write is done
    uint32_t commitError;  // 0: the commit places it
  } cases[] = {
      {"a read-only file",
       [&] {
         fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
         return Faults{};
       },
       {},
       name,
       u"1",
       winerror::kAccessDenied,
       0},
      {"a full disk", writesFail(ENOSPC), {}, name, u"1", winerror::kDiskFull, 0},
      {"a quota used up", writesFail(EDQUOT), {}, name, u"1", winerror::kDiskFull, 0},
      {"a write-protected file system",
       writesFail(EROFS),
       {},
       name,
       u"1",
       winerror::kWriteProtect,
       0},
      {"a file server that failed", writesFail(EIO), {}, name, u"1", winerror::kUnexpNetErr, 0},
      {"a file server that stopped answering",
       writesFail(ETIMEDOUT),
       {},
       name,
       u"1",
       winerror::kSemTimeout,
       0},
      {"a connection to the server lost",
       writesFail(ENOTCONN),
       {},
       name,
       u"1",
       winerror::kNetnameDeleted,
       0},
      {"a server that is down",
       writesFail(EHOSTDOWN),
       {},
       name,
       u"1",
       winerror::kNetworkUnreachable,
       0},
      {"a value that would not read back",
       none,
       {},
       name,
       u"1\r\n[B]",
       winerror::kInvalidParameter,
       0},
      {"a missing folder",
       none,
       {},
       u"C:\\DB\\Missing\\DRKANYO.INI",
       u"1",
       winerror::kPathNotFound,
       0},
      {"a drive that is not there",
       none,
       {},
       u"Q:\\DB\\DRKANYO.INI",
       u"1",
       winerror::kPathNotFound,
       0},
      {"its folder gone before the commit", none, [&] { fs::remove_all(folder); }, name, u"1", 0,
       winerror::kPathNotFound},
      {"a disk that keeps no data", syncsFail(EIO), {}, name, u"1", 0, winerror::kUnexpNetErr},
  };
  platform::IProfile& profile = platform::IProfile::Native();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    testsupport::WriteFile(file, "[Control]\r\nOther=1\r\n");
    std::vector<platform::TWriteFailure> failures;
    {
      const Faults faults = c.arrange();
      const platform::TProfileWrite written =
          profile.WriteString(c.file, u"Control", u"k", c.value);
      EXPECT_EQ(written, c.writeError == 0 ? platform::TProfileWrite::Succeeded()
                                           : platform::TProfileWrite::Failed(c.writeError));
      if (c.meanwhile) c.meanwhile();
      EXPECT_EQ(profile.Commit(failures), c.commitError == 0);
    }
    if (c.commitError == 0) {
      EXPECT_THAT(failures, testing::IsEmpty());
    } else {
      EXPECT_THAT(failures, testing::ElementsAre(platform::TWriteFailure{name, c.commitError}));
    }
    if (fs::exists(file)) fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  }
}

}  // namespace
