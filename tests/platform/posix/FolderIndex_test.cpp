// Names found in a real folder without regard to case, as Windows compares them, through the
// index kept of the folder: what a look-up answers, that every change of the folder is seen, and
// that a folder that cannot be read answers nothing.
#include "wineprefix/FolderIndex.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "unixio/SystemCalls.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::FindNameWithoutCase;
using platform::posix::ScopedSystemCall;
using platform::posix::SystemCalls;
using testsupport::WriteFile;

// Makes the entry `name` in `folder`: a folder when the name ends in "/", else a file.
void Make(const fs::path& folder, const std::string& name) {
  if (name.ends_with('/')) {
    fs::create_directory(folder / name.substr(0, name.size() - 1));
  } else {
    WriteFile(folder / name, "x");
  }
}

// Lets the file times' clock move past the folder's last change, as it has for a folder changed
// before the program started: only then is its index kept.
void Settle() {
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Counts, while it lives, the entries read from folders.
class ReadCounter {
 public:
  ReadCounter()
      : counted_([this](const auto& next, DIR* dir) {
          ++reads_;
          return next(dir);
        }) {}
  int Reads() const { return reads_; }

 private:
  int reads_ = 0;
  ScopedSystemCall<&SystemCalls::readdir> counted_;
};

class FolderIndexTest : public testing::Test {
 protected:
  void MakeAll(const std::vector<std::string>& names) const {
    for (const std::string& name : names) Make(folder_, name);
  }
  std::optional<std::string> Find(StringView name) const {
    return FindNameWithoutCase(folder_, name);
  }

  testsupport::TempDir temp_{"dr4-folder-index"};
  fs::path folder_ = temp_.Path();
};

// ---- What a look-up answers ----------------------------------------------------------------

struct MatchCase {
  const char* what;
  std::vector<std::string> entries;  // names in UTF-8; a folder's ends in "/"
  String wanted;
  std::optional<std::string> found;
};

const MatchCase kMatches[] = {
    {"ASCII letters of another case", {"Data/", "Other"}, u"DATA", "Data"},
    {"the name as it is", {"Data/"}, u"Data", "Data"},
    {"a file as well as a folder", {"DRKANYO.INI"}, u"drkanyo.ini", "DRKANYO.INI"},
    {"Latin-1 letters of another case", {"Caf\xC3\xA9"}, u"CAF\u00C9", "Caf\xC3\xA9"},
    {"full-width letters of another case",
     {"\xEF\xBD\x84\xEF\xBD\x92\xEF\xBC\x94"},  // ｄｒ４
     u"\uFF24\uFF32\uFF14",                     // ＤＲ４
     "\xEF\xBD\x84\xEF\xBD\x92\xEF\xBC\x94"},
    {"the first in byte order of several", {"data", "Data/", "DATA"}, u"dAtA", "DATA"},
    {"the first in byte order of several beyond ASCII",
     {"\xC3\xA4", "\xC3\x84"},  // ä, Ä
     u"\u00E4",
     "\xC3\x84"},
    {"the dotless i stays apart from I", {"FILE"}, u"f\u0131le", std::nullopt},
    {"no unit becomes two", {"STRASSE"}, u"Stra\u00DFe", std::nullopt},
    {"a longer name is another name", {"Data1"}, u"data", std::nullopt},
    {"no entry of that name", {"Data", "Other/"}, u"Third", std::nullopt},
    {"an empty folder", {}, u"Data", std::nullopt},
};

void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << c.what;
}

class FolderIndexMatch : public FolderIndexTest, public testing::WithParamInterface<MatchCase> {};

TEST_P(FolderIndexMatch, FindsTheEntryAsWindowsComparesNames) {
  const MatchCase& c = GetParam();
  MakeAll(c.entries);
  EXPECT_EQ(Find(c.wanted), c.found) << "as the folder is read";
  Settle();
  EXPECT_EQ(Find(c.wanted), c.found) << "as the folder is read before it is kept";
  EXPECT_EQ(Find(c.wanted), c.found) << "from the index kept";
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderIndexMatch, testing::ValuesIn(kMatches));

TEST_F(FolderIndexTest, ALinkThatLeadsNowhereIsAnEntryToo) {
  fs::create_symlink("nowhere", folder_ / "Gone");
  Settle();
  EXPECT_EQ(Find(u"GONE"), "Gone");
  EXPECT_EQ(Find(u"gone"), "Gone") << "found in the index and confirmed";
}

// ---- Changes of the folder -------------------------------------------------------------------

TEST_F(FolderIndexTest, TheIndexOfAnUnchangedFolderIsUsedAgain) {
  MakeAll({"Data/", "Other", "Third"});
  Settle();
  EXPECT_EQ(Find(u"DATA"), "Data");
  const ReadCounter counter;
  EXPECT_EQ(Find(u"data"), "Data");
  EXPECT_EQ(Find(u"OTHER"), "Other");
  EXPECT_EQ(Find(u"fourth"), std::nullopt);
  EXPECT_EQ(counter.Reads(), 0);
}

TEST_F(FolderIndexTest, AFolderChangedWithinTheClockTickIsReadAgain) {
  // A second change within the tick of the file times could leave the folder's stamp as it
  // was: such a folder's index is not kept.
  MakeAll({"Data/"});
  EXPECT_EQ(Find(u"DATA"), "Data");
  const ReadCounter counter;
  EXPECT_EQ(Find(u"DATA"), "Data");
  EXPECT_GT(counter.Reads(), 0);
}

struct ChangeCase {
  const char* what;
  std::function<void(const fs::path&)> change;
  String wanted;
  std::optional<std::string> before;
  std::optional<std::string> after;
};

const ChangeCase kChanges[] = {
    {"an entry added", [](const fs::path& f) { Make(f, "New.txt"); }, u"NEW.TXT", std::nullopt,
     "New.txt"},
    {"an entry removed", [](const fs::path& f) { fs::remove(f / "Old.txt"); }, u"old.txt",
     "Old.txt", std::nullopt},
    {"an entry renamed away", [](const fs::path& f) { fs::rename(f / "Old.txt", f / "New.txt"); },
     u"OLD.TXT", "Old.txt", std::nullopt},
    {"an entry renamed to the name",
     [](const fs::path& f) { fs::rename(f / "Old.txt", f / "New.txt"); }, u"new.txt", std::nullopt,
     "New.txt"},
    {"an entry renamed to another case",
     [](const fs::path& f) { fs::rename(f / "Old.txt", f / "OLD.txt"); }, u"old.txt", "Old.txt",
     "OLD.txt"},
    {"an entry added that comes first in byte order", [](const fs::path& f) { Make(f, "DATA/"); },
     u"Data", "data", "DATA"},
    {"a folder replaced by another of the same name",
     [](const fs::path& f) {
       fs::rename(f, f.string() + ".old");
       fs::create_directory(f);
       Make(f, "Replaced");
     },
     u"REPLACED", std::nullopt, "Replaced"},
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.what;
}

class FolderIndexChange : public FolderIndexTest, public testing::WithParamInterface<ChangeCase> {
 protected:
  ~FolderIndexChange() override { fs::remove_all(folder_.string() + ".old"); }
};

TEST_P(FolderIndexChange, IsSeenAtTheNextLookUp) {
  const ChangeCase& c = GetParam();
  MakeAll({"Old.txt", "data", "Other/"});
  Settle();
  ASSERT_EQ(Find(c.wanted), c.before);
  {
    const ReadCounter counter;
    ASSERT_EQ(Find(c.wanted), c.before);
    ASSERT_EQ(counter.Reads(), 0) << "the index is kept before the change";
  }
  c.change(folder_);
  EXPECT_EQ(Find(c.wanted), c.after);
  Settle();
  EXPECT_EQ(Find(c.wanted), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderIndexChange, testing::ValuesIn(kChanges));

TEST_F(FolderIndexTest, AnEntryFoundInTheIndexButGoneIsNotAnswered) {
  // The folder changes but shows the stamp its index was kept with, as a change within the
  // tick of a file system's coarse times could: the entry found is checked and the folder read
  // again.
  MakeAll({"Old.txt"});
  Settle();
  ASSERT_EQ(Find(u"old.txt"), "Old.txt");
  struct stat kept {};
  ASSERT_EQ(::stat(folder_.c_str(), &kept), 0);
  fs::rename(folder_ / "Old.txt", folder_ / "OLD.TXT");
  const ScopedSystemCall<&SystemCalls::fstat> unchanged(
      [&](const auto& next, int fd, struct stat* st) {
        const int result = next(fd, st);
        if (result == 0 && st->st_ino == kept.st_ino && st->st_dev == kept.st_dev) *st = kept;
        return result;
      });
  EXPECT_EQ(Find(u"old.txt"), "OLD.TXT");
}

// ---- Folders that cannot be read ---------------------------------------------------------------

TEST_F(FolderIndexTest, NoFolderAnswersNothing) {
  Make(folder_, "File");
  EXPECT_EQ(FindNameWithoutCase(folder_ / "missing", u"FILE"), std::nullopt);
  EXPECT_EQ(FindNameWithoutCase(folder_ / "File", u"FILE"), std::nullopt) << "a file";
}

TEST_F(FolderIndexTest, AFolderThatCannotBeOpenedAnswersNothing) {
  MakeAll({"Data/"});
  Settle();
  const ScopedSystemCall<&SystemCalls::open> refused(
      [&](const auto& next, const char* path, int flags, mode_t mode) {
        if (path == folder_) {
          errno = EACCES;
          return -1;
        }
        return next(path, flags, mode);
      });
  EXPECT_EQ(Find(u"DATA"), std::nullopt);
}

TEST_F(FolderIndexTest, AFolderWhoseReadFailsAnswersNothingAndIsReadAgainNextTime) {
  MakeAll({"Data/"});
  Settle();
  {
    const ScopedSystemCall<&SystemCalls::readdir> failing([](const auto&, DIR*) -> dirent* {
      errno = EIO;
      return nullptr;
    });
    EXPECT_EQ(Find(u"DATA"), std::nullopt);
  }
  EXPECT_EQ(Find(u"DATA"), "Data") << "what the failed read saw is not kept";
}

}  // namespace
