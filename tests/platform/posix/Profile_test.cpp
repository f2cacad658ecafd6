// The Linux profile files against real files in a temporary Wine prefix: what reads answer, the
// bytes a write leaves, and what a failed write leaves alone.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>

#include "base/ssExcept.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "platform/WinError.h"
#include "support/FakeProfile.h"
#include "support/ScopedEnvVar.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "unixio/ProfileFiles.h"
#include "unixio/SystemCalls.h"

namespace {

using testsupport::ReadFile;

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using namespace std::string_literals;

platform::IProfile& Profile() {
  return platform::IProfile::Native();
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct stat Stat(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// A prefix in a fresh temporary folder whose drive C: is its drive_c, with a Windows folder;
// WINEPREFIX points at it for the test's scope.
class PosixProfileTest : public testing::Test {
 protected:
  PosixProfileTest() {
    fs::create_directories(base_ / "prefix" / "dosdevices");
    fs::create_directories(base_ / "prefix" / "drive_c" / "windows");
    fs::create_symlink("../drive_c", base_ / "prefix" / "dosdevices" / "c:");
  }
  ~PosixProfileTest() override {
    // The service is the process's own: nothing this test wrote stays owed to the next one.
    std::vector<platform::TWriteFailure> ignored;
    static_cast<void>(Profile().Commit(ignored));
  }

  // The file C:\<name> with these bytes; its Windows name.
  String Put(const std::string& name, std::string_view bytes) {
    WriteBytes(c_ / name, bytes);
    return Win(name);
  }
  static String Win(const std::string& name) { return u"C:\\" + Utf8ToString(name); }
  // Puts the writes so far in their files, as a run does before it reports.
  static void Commit() {
    std::vector<platform::TWriteFailure> failed;
    ASSERT_TRUE(Profile().Commit(failed)) << testing::PrintToString(failed);
  }

  testsupport::TempDir temp_{"dr4-profile"};
  fs::path base_ = temp_.Path();
  fs::path c_ = base_ / "prefix" / "drive_c";
  testsupport::ScopedEnvVar env_{"WINEPREFIX", (base_ / "prefix").string()};
};

// Lets the file times' clock move on, as it has for a file changed before the program started.
void AgePastTheClockTick() {
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// A file read a moment ago is taken as it was then for a little while: its next look is after
// that.
void LetTheLastLookAge() {
  std::this_thread::sleep_for(platform::posix::ParseCache::kLookAgainAfter);
}

// ---- Reading -------------------------------------------------------------------------------

struct ReadCase {
  const char* what;
  std::string bytes;
  String section;
  String key;
  String expected;
};

const std::string kLong = std::string(3000, 'x');
// Keys enough that a section of them is indexed rather than walked.
std::string ManyKeys() {
  std::string keys;
  for (int i = 0; i < 40; ++i) keys += "f" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  return keys;
}

const ReadCase kReadCases[] = {
    {"names fold ASCII case", "[Main]\r\nKey=v\r\n", u"MAIN", u"key", u"v"},
    {"other letters keep their case", "\xEF\xBB\xBF[\xC3\x84]\nk=v\n", u"\u00E4", u"k", u"<d>"},
    {"the first section of a name is the one searched", "[A]\nk=1\n[a]\nk=2\nj=3\n", u"A", u"j",
     u"<d>"},
    {"the first key of a name wins", "[A]\nk=1\nK=2\n", u"a", u"k", u"1"},
    {"the first key of a name wins among many", "[A]\n" + ManyKeys() + "k=1\nK=2\n", u"a", u"K",
     u"1"},
    {"a key without = hides a later one among many", "[A]\n" + ManyKeys() + " k \nk=2\n", u"A",
     u"k", u"<d>"},
    {"a key among many is found past its blanks and NUL", "[A]\n" + ManyKeys() + "k\0x = 3\n"s,
     u"A", u" K", u"3"},
    {"a missing key among many", "[A]\n" + ManyKeys(), u"A", u"f40", u"<d>"},
    {"the last of many keys", "[A]\n" + ManyKeys(), u"A", u"F39", u"39"},
    {"names and values lose blanks at both ends", "[ A ]\n\t k \x0B= v v \t\x0C\n", u" A\t", u"k ",
     u"v v"},
    {"ideographic spaces are not blanks", "[A]\nk=\x81\x40v\x81\x40\n", u"A", u"k",
     u"\u3000v\u3000"},
    {"double quotes go", "[A]\nk=\"v\"\n", u"A", u"k", u"v"},
    {"single quotes go", "[A]\nk='v'\n", u"A", u"k", u"v"},
    {"quotes go after the blanks", "[A]\nk=  \" v \"  \n", u"A", u"k", u" v "},
    {"unmatched quotes stay", "[A]\nk=\"v'\n", u"A", u"k", u"\"v'"},
    {"a lone quote stays", "[A]\nk=\"\n", u"A", u"k", u"\""},
    {"the value runs past further =", "[A]\nk=a=b\n", u"A", u"k", u"a=b"},
    {"a line without = hides a later key", "[A]\nk\nk=1\n", u"A", u"k", u"<d>"},
    {"a ; line with = is still a key", "[A]\n;k=1\n", u"A", u";k", u"1"},
    {"lines before any section form the unnamed one", "k=1\n[A]\n", u"", u"k", u"1"},
    {"[] is shadowed by the unnamed section", "[]\nk=1\n", u"", u"k", u"<d>"},
    {"a header runs to its last ]", "[a]b] tail\nk=1\n", u"a]b", u"k", u"1"},
    {"an unclosed header is a line of the section before", "[A]\n[B\nk=1\n", u"A", u"k", u"1"},
    {"a NUL ends a value", "[A]\nk=a\0b\n"s, u"A", u"k", u"a"},
    {"a lone CR ends a line", "[A]\rk=1\rj=2\r", u"A", u"j", u"2"},
    {"UTF-16LE after its mark", "\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0\xFF\x65\r\0\n\0"s, u"A", u"k",
     u"\u65FF"},
    {"UTF-16BE after its mark", "\xFE\xFF\0[\0A\0]\0\n\0k\0=\x65\xE5"s, u"A", u"k", u"\u65E5"},
    {"UTF-8 after its mark", "\xEF\xBB\xBF[A]\nk=\xE6\x97\xA5\n", u"A", u"k", u"\u65E5"},
    {"ANSI code page 932 otherwise", "[\x93\xFA\x96\x7B]\n\x83\x4C\x81\x5B=\x92\x6C\n",
     u"\u65E5\u672C", u"\u30AD\u30FC", u"\u5024"},
    {"UTF-16 without a mark is not recognised", "[\0A\0]\0\n\0k\0=\0v\0"s, u"A", u"k", u"<d>"},
    {"a value is cut to 2047 characters", "[A]\nk=" + kLong + "\n", u"A", u"k", String(2047, u'x')},
    // The Windows functions keep all of a quoted value that fills the buffer exactly (Wine's
    // drops its last character).
    {"a quoted value of 2047 characters is kept whole",
     "[A]\nk=\"" + kLong.substr(0, 2047) + "\"\n", u"A", u"k", String(2047, u'x')},
    {"a missing section answers the default", "[A]\nk=1\n", u"B", u"k", u"<d>"},
    {"a lead byte at the end of a line takes its LF", "[A]\nk=\x81\nj=2\n", u"A", u"j", u"<d>"},
    {"a lead byte at the end of a line takes the CR of its CR LF", "[A]\r\nk=\x81\r\nj=2\r\n", u"A",
     u"j", u"2"},
    {"a NUL ends a key name", "[A]\nk\0x=1\n"s, u"A", u"k", u"1"},
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.what;
}

class PosixProfileRead : public PosixProfileTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(PosixProfileRead, AnswersAsTheProfileFunctions) {
  const ReadCase& c = GetParam();
  const String file = Put("read.ini", c.bytes);
  EXPECT_EQ(Profile().ReadString(file, c.section, c.key, u"<d>"), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, PosixProfileRead, testing::ValuesIn(kReadCases));

TEST_F(PosixProfileTest, ListsSectionsInFileOrderWithDuplicatesAndWithoutEmptyNames) {
  const String file = Put("s.ini", "top=1\r\n[B]\r\n[]\r\n[ a ]\r\n[b]\r\n[  ]\r\n[;c]\r\n");
  EXPECT_THAT(Profile().SectionNames(file), ElementsAre(u"B", u"a", u"b", u";c"));
}

TEST_F(PosixProfileTest, MissingFileHasNoSectionsAndAnswersDefaults) {
  EXPECT_THAT(Profile().SectionNames(u"C:\\none.ini"), IsEmpty());
  EXPECT_THAT(Profile().SectionNames(u"Q:\\no drive.ini"), IsEmpty());
  // The default loses trailing spaces only, then is cut to fit.
  EXPECT_EQ(Profile().ReadString(u"C:\\none.ini", u"A", u"k", u"d \t  "), u"d \t");
  EXPECT_EQ(Profile().ReadString(u"C:\\none.ini", u"A", u"k", String(2047, u'y') + u"z  "),
            String(2047, u'y'));
}

TEST_F(PosixProfileTest, BareNameLivesInTheWindowsFolder) {
  WriteBytes(c_ / "windows" / "NLB_DR4.INI", "[DB1]\r\nDbFolder=C:\\Db1\r\n");
  EXPECT_EQ(Profile().ReadString(u"nlb_dr4.ini", u"DB1", u"DbFolder", u""), u"C:\\Db1");
  ASSERT_TRUE(Profile().WriteString(u"DRKANYO.INI", u"Control", u"K", u"1"));
  Commit();
  EXPECT_EQ(ReadFile(c_ / "windows" / "DRKANYO.INI"), "[Control]\r\nK=1\r\n");
}

TEST_F(PosixProfileTest, EveryChangeOfTheFileIsSeen) {
  const String file = Put("c.ini", "[A]\r\nk=1\r\n");
  const fs::path path = c_ / "c.ini";
  AgePastTheClockTick();
  ASSERT_EQ(Profile().ReadString(file, u"A", u"k", u""), u"1");
  const struct stat before = Stat(path);

  // Rewritten in place with the same size and modification time: only the change time tells.
  LetTheLastLookAge();
  WriteBytes(path, "[A]\r\nk=2\r\n");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(Profile().ReadString(file, u"A", u"k", u""), u"2");

  // Any change of size, time or file is seen.
  WriteBytes(path, "[A]\r\nk=33\r\n");
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(Profile().ReadString(file, u"A", u"k", u""), u"33");
  WriteBytes(path, "[A]\r\nk=44\r\n");
  timespec later[2] = {before.st_atim, before.st_mtim};
  later[1].tv_sec += 1;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
  EXPECT_EQ(Profile().ReadString(file, u"A", u"k", u""), u"44");
  WriteBytes(c_ / "other.ini", "[A]\r\nk=55\r\n");
  ASSERT_EQ(::utimensat(AT_FDCWD, (c_ / "other.ini").c_str(), times, 0), 0);
  fs::rename(c_ / "other.ini", path);
  EXPECT_EQ(Profile().ReadString(file, u"A", u"k", u""), u"55");
  // Changes right after each other and after a read, within one tick of the file times.
  WriteBytes(path, "[A]\r\nk=66\r\n");
  EXPECT_EQ(Profile().ReadString(file, u"A", u"k", u""), u"66");
  WriteBytes(path, "[A]\r\nk=77\r\n");
  EXPECT_EQ(Profile().ReadString(file, u"A", u"k", u""), u"77");
  fs::remove(path);
  EXPECT_EQ(Profile().ReadString(file, u"A", u"k", u"gone"), u"gone");
}

// Reads of one file follow each other closely (once for each section of the installation's
// settings) and do not each look at the file; a write of this program's own shows at once even
// when it reached the file under another name, another program's once a moment has passed.
TEST_F(PosixProfileTest, AFileReadAgainAndAgainStillShowsEveryChange) {
  const String file = Put("c.ini", "[A]\r\nk=1\r\n");
  // A second hard link: the write goes into the file in place, at once.
  fs::create_hard_link(c_ / "c.ini", c_ / "alias.ini");
  AgePastTheClockTick();
  ASSERT_EQ(Profile().ReadString(file, u"A", u"k", u""), u"1");
  ASSERT_TRUE(Profile().WriteString(Win("alias.ini"), u"A", u"k", u"2"));
  EXPECT_EQ(Profile().ReadString(file, u"A", u"k", u""), u"2");

  AgePastTheClockTick();
  ASSERT_EQ(Profile().ReadString(file, u"A", u"k", u""), u"2");
  WriteBytes(c_ / "c.ini", "[A]\r\nk=3\r\n");
  LetTheLastLookAge();
  EXPECT_EQ(Profile().ReadString(file, u"A", u"k", u""), u"3");
}

TEST_F(PosixProfileTest, UnchangedFileIsNotParsedAgainWhateverIsWrittenMeanwhile) {
  platform::posix::ProfileFiles files(platform::ICodePage::Native());
  const fs::path setup = c_ / "NLB_DR4.ini";
  WriteBytes(setup, "[DB1]\r\nDbFolder=C:\\Db1\r\n");
  // A file changed within the last moments is read afresh each time; this one was installed
  // earlier.
  AgePastTheClockTick();
  const auto first = files.Read(setup);
  ASSERT_NE(first.doc, nullptr);
  // The repair run writes one file per database folder between its reads of the setup file.
  for (int i = 0; i < 100; ++i) {
    const fs::path db = c_ / ("DRKANYO" + std::to_string(i) + ".INI");
    ASSERT_TRUE(files.Write(db, u"Control", u"Update201610/CorporateNo", u"1"));
    EXPECT_EQ(files.Read(setup).doc, first.doc) << "parsed again after " << i + 1 << " writes";
  }
  WriteBytes(setup, "[DB1]\r\nDbFolder=C:\\Db2\r\n");
  AgePastTheClockTick();
  const auto changed = files.Read(setup);
  ASSERT_NE(changed.doc, nullptr);
  EXPECT_NE(changed.doc, first.doc);
  EXPECT_EQ(changed.doc->ReadString(u"DB1", u"DbFolder", u""), u"C:\\Db2");
}

TEST_F(PosixProfileTest, WriteWorksOnTheFileAsItIsNow) {
  // After a repair, another program puts the old value back in place, size and modification
  // time as they were; the same write again must write it again.
  const String file = Put("again.ini", "[Control]\r\nUpdate201610/CorporateNo=0\r\n");
  const fs::path path = c_ / "again.ini";
  ASSERT_TRUE(Profile().WriteString(file, u"Control", u"Update201610/CorporateNo", u"1"));
  Commit();
  ASSERT_EQ(Profile().ReadString(file, u"Control", u"Update201610/CorporateNo", u""), u"1");
  const struct stat repaired = Stat(path);
  {
    std::fstream inPlace(path, std::ios::in | std::ios::out | std::ios::binary);
    inPlace.seekp(static_cast<std::streamoff>(repaired.st_size) - 3);
    inPlace.put('0');
  }
  const timespec times[2] = {repaired.st_atim, repaired.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  EXPECT_TRUE(Profile().WriteString(file, u"Control", u"Update201610/CorporateNo", u"1"));
  Commit();
  EXPECT_EQ(ReadFile(path), "[Control]\r\nUpdate201610/CorporateNo=1\r\n");
}

TEST_F(PosixProfileTest, SectionsAmongTwoHundredThousandAreFoundInLinearTime) {
  // Sections read as the repair run reads them, every tenth one: a read that walked the
  // sections or copied the parsed file would take hours here. Under the sanitizers, which make
  // every string operation many times dearer, a tenth of the file still runs every path of the
  // large file; the time a slower lookup would cost shows in the build without them.
#ifdef DR4_TEST_SANITIZED
  constexpr size_t kSections = 20000;
#else
  constexpr size_t kSections = 200000;
#endif
  std::string bytes;
  for (size_t i = 0; i < kSections; ++i) {
    bytes += "[S" + std::to_string(i) + "]\r\nDbFolder=D" + std::to_string(i) + "\r\n";
  }
  const String file = Put("NLB_DR4.ini", bytes);
  const TNameList sections = Profile().SectionNames(file);
  ASSERT_EQ(sections.size(), kSections);
  size_t found = 0;
  size_t i = 0;
  for (const StringView section : sections) {
    if (i % 10 == 0) {
      found += Profile().ReadString(file, section, u"DbFolder", u"") ==
               u"D" + Utf8ToString(std::to_string(i));
    }
    ++i;
  }
  EXPECT_EQ(found, kSections / 10);
}

// ---- Writing -------------------------------------------------------------------------------

enum class Encoding { Ansi, Utf8, Utf16Le, Utf16Be };

std::string Encode(Encoding encoding, StringView text) {
  switch (encoding) {
    case Encoding::Ansi:
      return StringToAnsi(text);
    case Encoding::Utf8:
      return StringToUtf8(text);
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
      break;
  }
  std::string bytes;
  for (char16_t c : text) {
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    bytes += encoding == Encoding::Utf16Le ? std::string{lo, hi} : std::string{hi, lo};
  }
  return bytes;
}

std::string FileBytes(Encoding encoding, const std::vector<String>& lines, StringView lineEnd,
                      bool finalLineEnd) {
  std::string bytes = encoding == Encoding::Utf8      ? "\xEF\xBB\xBF"
                      : encoding == Encoding::Utf16Le ? "\xFF\xFE"
                      : encoding == Encoding::Utf16Be ? "\xFE\xFF"
                                                      : "";
  for (size_t i = 0; i < lines.size(); ++i) {
    bytes += Encode(encoding, lines[i]);
    if (i + 1 < lines.size() || finalLineEnd) bytes += Encode(encoding, lineEnd);
  }
  return bytes;
}

std::string WriteCaseName(
    const testing::TestParamInfo<std::tuple<Encoding, const char16_t*, bool>>& info) {
  static const char* const kEncodings[] = {"Ansi", "Utf8", "Utf16Le", "Utf16Be"};
  const auto [encoding, lineEnd, finalLineEnd] = info.param;
  const String end = lineEnd;
  return std::string(kEncodings[static_cast<int>(encoding)]) +
         (end == u"\r\n" ? "_CrLf"
          : end == u"\n" ? "_Lf"
                         : "_Cr") +
         (finalLineEnd ? "_Ended" : "_Unended");
}

class PosixProfileWrite
    : public PosixProfileTest,
      public testing::WithParamInterface<std::tuple<Encoding, const char16_t*, bool>> {};

TEST_P(PosixProfileWrite, ChangesOnlyTheLinesItMustInTheFilesOwnForm) {
  const auto [encoding, lineEnd, finalLineEnd] = GetParam();
  const std::vector<String> before = {u"; \u8A2D\u5B9A",
                                      u"[Control]",
                                      u"  Name = \"\u65E7\"  ",
                                      u"",
                                      u"Other = 1 ",
                                      u";Commented=1",
                                      u"",
                                      u"[Next]",
                                      u"x=\u65E5",
                                      u"[Empty]",
                                      u"; only a comment"};
  const std::vector<String> after = {u"; \u8A2D\u5B9A",
                                     u"[Control]",
                                     u"  Name = \u65B0",
                                     u"",
                                     u"Other = 1 ",
                                     u"Update201610/CorporateNo=1",
                                     u";Commented=1",
                                     u"",
                                     u"[Next]",
                                     u"x=\u65E5",
                                     u"[Empty]",
                                     u"e=\u5024",
                                     u"; only a comment",
                                     u"[Added]",
                                     u"k=v"};
  const String file = Put("w.ini", FileBytes(encoding, before, lineEnd, finalLineEnd));

  EXPECT_TRUE(Profile().WriteString(file, u"control", u"NAME", u"\u65B0"));
  EXPECT_TRUE(Profile().WriteString(file, u"Control", u"Update201610/CorporateNo", u"1"));
  EXPECT_TRUE(Profile().WriteString(file, u"Empty", u"e", u"\u5024"));
  EXPECT_TRUE(Profile().WriteString(file, u"Added", u"k", u"v"));
  Commit();

  EXPECT_EQ(ReadFile(c_ / "w.ini"), FileBytes(encoding, after, lineEnd, true));
  EXPECT_EQ(Profile().ReadString(file, u"Control", u"Name", u""), u"\u65B0");
}

INSTANTIATE_TEST_SUITE_P(EncodingsAndLineEnds, PosixProfileWrite,
                         testing::Combine(testing::Values(Encoding::Ansi, Encoding::Utf8,
                                                          Encoding::Utf16Le, Encoding::Utf16Be),
                                          testing::Values(u"\r\n", u"\n", u"\r"), testing::Bool()),
                         WriteCaseName);

TEST_F(PosixProfileTest, WriteKeepsTheBytesOfTheKeyAndLeavesOthersAlone) {
  // Key bytes that decode and encode to other bytes (an NEC/IBM duplicate) stay as they were,
  // and a key that had no "=" gains one.
  const String file = Put("k.ini", "[A]\r\n\xED\x40 = old\r\nbare  \r\nz = \"q\"\r\n");
  EXPECT_TRUE(Profile().WriteString(file, u"A", u"\u7E8A", u"new"));
  EXPECT_TRUE(Profile().WriteString(file, u"A", u"bare", u"1"));
  Commit();
  EXPECT_EQ(ReadFile(c_ / "k.ini"), "[A]\r\n\xED\x40 = new\r\nbare=1\r\nz = \"q\"\r\n");
}

TEST_F(PosixProfileTest, ALoneLastByteOfUtf16BecomesAWholeUnitBeforeALineFollowsIt) {
  // The byte is read as the low (UTF-16LE) or high (UTF-16BE) byte of a unit; a NUL completes
  // that unit, so the lines before keep their bytes and the new lines start on a unit boundary.
  // A lone LF byte after a lone CR completes the CR LF that was cut short.
  const auto le = [](StringView text) { return Encode(Encoding::Utf16Le, text); };
  const auto be = [](StringView text) { return Encode(Encoding::Utf16Be, text); };
  const String added = u"\r\n[Control]\r\nUpdate201610/CorporateNo=1\r\n";
  const struct {
    const char* what;
    std::string before;
    std::string after;
    const char16_t* value;  // of A/k, before and after
  } cases[] = {
      {"a letter, UTF-16LE", "\xFF\xFE" + le(u"[A]\r\nk=v") + "X",
       "\xFF\xFE" + le(u"[A]\r\nk=vX") + le(added), u"vX"},
      {"a letter, UTF-16BE", "\xFE\xFF" + be(u"[A]\r\nk=v") + "X",
       "\xFE\xFF" + be(u"[A]\r\nk=v\u5800") + be(added), u"v\u5800"},
      {"half a CR LF", "\xFF\xFE" + le(u"[A]\r\nk=v\r") + "\n",
       "\xFF\xFE" + le(u"[A]\r\nk=v\r\n") + le(added), u"v"},
  };
  for (const auto& c : cases) {
    const String file = Put("odd.ini", c.before);
    ASSERT_TRUE(Profile().WriteString(file, u"Control", u"Update201610/CorporateNo", u"1"))
        << c.what;
    Commit();
    EXPECT_EQ(ReadFile(c_ / "odd.ini"), c.after) << c.what;
    EXPECT_EQ(Profile().ReadString(file, u"A", u"k", u""), c.value) << c.what;
  }
}

TEST_F(PosixProfileTest, NewFileIsAnsiWithCrLf) {
  ASSERT_TRUE(Profile().WriteString(u"C:\\new.ini", u"\u65E5\u672C", u"\u30AD\u30FC", u"\u5024"));
  EXPECT_TRUE(Profile().WriteString(u"C:\\new.ini", u"Control", u"K", u"1"));
  Commit();
  EXPECT_EQ(ReadFile(c_ / "new.ini"),
            "[\x93\xFA\x96\x7B]\r\n\x83\x4C\x81\x5B=\x92\x6C\r\n[Control]\r\nK=1\r\n");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(Stat(c_ / "new.ini").st_mode & 0777, 0666 & ~mask);
}

TEST_F(PosixProfileTest, WriteReplacesTheFileAndKeepsItsMode) {
  const String file = Put("m.ini", "[A]\r\nk=1\r\n");
  fs::permissions(c_ / "m.ini",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const ino_t inode = Stat(c_ / "m.ini").st_ino;
  ASSERT_TRUE(Profile().WriteString(file, u"A", u"k", u"2"));
  Commit();
  const struct stat st = Stat(c_ / "m.ini");
  EXPECT_NE(st.st_ino, inode) << "written in place";
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_THAT(Listing(c_), ElementsAre("m.ini", "windows"));
}

TEST_F(PosixProfileTest, WriteWorksForTheLongestFileName) {
  const std::string name = std::string(251, 'n') + ".ini";
  ASSERT_TRUE(Profile().WriteString(Win(name), u"A", u"k", u"1"));
  Commit();
  EXPECT_EQ(ReadFile(c_ / name), "[A]\r\nk=1\r\n");
  EXPECT_THAT(Listing(c_), ElementsAre(name, "windows"));
}

TEST_F(PosixProfileTest, SameValueLeavesTheFileUntouched) {
  const String file = Put("same.ini", "[A]\r\nk = 1\r\n");
  fs::permissions(c_ / "same.ini", fs::perms::owner_read);
  const struct stat before = Stat(c_ / "same.ini");
  EXPECT_TRUE(Profile().WriteString(file, u"a", u"K", u"1"));
  const struct stat after = Stat(c_ / "same.ini");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(PosixProfileTest, WriteGoesThroughALinkToItsTarget) {
  fs::create_directories(c_ / "real");
  WriteBytes(c_ / "real" / "target.ini", "[A]\nk=1\n");
  fs::create_symlink("real/target.ini", c_ / "link.ini");
  ASSERT_TRUE(Profile().WriteString(u"C:\\link.ini", u"A", u"k", u"2"));
  Commit();
  EXPECT_TRUE(fs::is_symlink(c_ / "link.ini"));
  EXPECT_EQ(ReadFile(c_ / "real" / "target.ini"), "[A]\nk=2\n");
  EXPECT_THAT(Listing(c_ / "real"), ElementsAre("target.ini"));
  EXPECT_EQ(Profile().ReadString(u"C:\\link.ini", u"A", u"k", u""), u"2");
}

// A file reached by its Windows path: through the drive's link when every name is there as
// written, name by name without regard to case otherwise; the same file either way.
struct PathCase {
  const char* what;
  const char* windowsPath;
  const char* file;    // the file that must be read and written, below drive_c
  bool upperCaseLink;  // the prefix names its drive link "C:" (made by hand), which is no drive
};

const PathCase kPathCases[] = {
    {"every name as written", "C:\\Data\\Db\\DRKANYO.INI", "Data/Db/DRKANYO.INI", false},
    {"a folder of other case", "C:\\data\\DB\\DRKANYO.INI", "Data/Db/DRKANYO.INI", false},
    {"the file of other case", "C:\\Data\\Db\\drkanyo.ini", "Data/Db/DRKANYO.INI", false},
    {"a lower-case drive letter and slashes", "c:/Data/Db/DRKANYO.INI", "Data/Db/DRKANYO.INI",
     false},
    {"a dotted name", "C:\\Data\\.\\Db\\..\\Db\\DRKANYO.INI", "Data/Db/DRKANYO.INI", false},
    {"a drive link named in upper case", "C:\\Data\\Db\\DRKANYO.INI", "Data/Db/DRKANYO.INI", true},
};

void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.what;
}

class PosixProfilePath : public PosixProfileTest, public testing::WithParamInterface<PathCase> {};

TEST_P(PosixProfilePath, ReadsAndWritesTheFileTheNamesLeadTo) {
  const PathCase& c = GetParam();
  if (c.upperCaseLink) {
    fs::remove(base_ / "prefix" / "dosdevices" / "c:");
    fs::create_symlink("../drive_c", base_ / "prefix" / "dosdevices" / "C:");
  }
  fs::create_directories((c_ / c.file).parent_path());
  WriteBytes(c_ / c.file, "[Control]\r\nk=1\r\n");
  const String path = Utf8ToString(c.windowsPath);
  if (c.upperCaseLink) {
    // Wine looks at lower-case drive links only: there is no drive C, and nothing is written.
    EXPECT_EQ(Profile().ReadString(path, u"Control", u"k", u"none"), u"none");
    EXPECT_FALSE(Profile().WriteString(path, u"Control", u"Update201610/CorporateNo", u"1"));
    Commit();
    EXPECT_EQ(ReadFile(c_ / c.file), "[Control]\r\nk=1\r\n");
    return;
  }
  EXPECT_EQ(Profile().ReadString(path, u"Control", u"k", u""), u"1");
  ASSERT_TRUE(Profile().WriteString(path, u"Control", u"Update201610/CorporateNo", u"1"));
  Commit();
  EXPECT_EQ(ReadFile(c_ / c.file), "[Control]\r\nk=1\r\nUpdate201610/CorporateNo=1\r\n");
  // No second file under the name as written.
  EXPECT_THAT(Listing((c_ / c.file).parent_path()), ElementsAre("DRKANYO.INI"));
  EXPECT_THAT(Listing(c_ / "Data"), ElementsAre("Db"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PosixProfilePath, testing::ValuesIn(kPathCases),
                         [](const testing::TestParamInfo<PathCase>& param) {
                           return "Case" + std::to_string(param.index);
                         });

struct FailedWrite {
  const char* what;
  String section;
  String key;
  String value;
};

const FailedWrite kFailedWrites[] = {
    {"a line break in the value", u"A", u"k", u"1\r\n[B]"},
    {"a line feed in the section", u"A\nB", u"k", u"1"},
    {"a NUL in the key", u"A", u"k\0x"s, u"1"},
    {"= in the key", u"A", u"k=x", u"1"},
    {"a key that reads as a header", u"A", u"[k", u"]"},
    {"a section name the code page cannot hold", u"\u00E4", u"k", u"1"},
    {"a key the code page cannot hold", u"A", u"\U0001F600", u"1"},
};

void PrintTo(const FailedWrite& c, std::ostream* os) {
  *os << c.what;
}

class PosixProfileRefusedWrite : public PosixProfileTest,
                                 public testing::WithParamInterface<FailedWrite> {};

TEST_P(PosixProfileRefusedWrite, FailsAndChangesNothing) {
  const FailedWrite& c = GetParam();
  const std::string bytes = "[A]\r\nk=0\r\n";
  const String file = Put("f.ini", bytes);
  EXPECT_FALSE(Profile().WriteString(file, c.section, c.key, c.value)) << c.what;
  EXPECT_EQ(ReadFile(c_ / "f.ini"), bytes) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, PosixProfileRefusedWrite, testing::ValuesIn(kFailedWrites));

TEST_F(PosixProfileTest, WriteThatCannotBeDoneFailsAndLeavesEverythingAsItWas) {
  const std::string bytes = "[A]\r\nk=0\r\n";
  Put("ro.ini", bytes);
  fs::permissions(c_ / "ro.ini", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directories(c_ / "dir.ini");

  EXPECT_FALSE(Profile().WriteString(u"C:\\ro.ini", u"A", u"k", u"1")) << "read-only file";
  EXPECT_FALSE(Profile().WriteString(u"C:\\missing\\x.ini", u"A", u"k", u"1")) << "no folder";
  EXPECT_FALSE(Profile().WriteString(u"Q:\\x.ini", u"A", u"k", u"1")) << "no such drive";
  EXPECT_FALSE(Profile().WriteString(u"C:\\dir.ini", u"A", u"k", u"1")) << "a folder";

  EXPECT_EQ(ReadFile(c_ / "ro.ini"), bytes);
  EXPECT_THAT(Listing(c_), ElementsAre("dir.ini", "ro.ini", "windows"));
  EXPECT_THAT(Listing(c_ / "dir.ini"), IsEmpty());
}

// ---- The batch ---------------------------------------------------------------------------

using platform::posix::ProfileFiles;
using platform::posix::ScopedSystemCall;
using platform::posix::SystemCalls;

TEST_F(PosixProfileTest, AWriteWaitsForTheCommitAndIsReadHereAtOnce) {
  fs::create_directories(c_ / "Db1");
  fs::create_directories(c_ / "Db2");
  WriteBytes(c_ / "Db1" / "DRKANYO.INI", "[Control]\r\nOther=1\r\n");
  for (const char* folder : {"Db1", "Db2"}) {
    const String file = Win(folder + "\\DRKANYO.INI"s);
    ASSERT_TRUE(Profile().WriteString(file, u"Control", u"k", u"1")) << folder;
    EXPECT_EQ(Profile().ReadString(file, u"control", u"K", u""), u"1") << folder;
    EXPECT_THAT(Profile().SectionNames(file), ElementsAre(u"Control")) << folder;
  }
  // Other programs still see the files as they were.
  EXPECT_EQ(ReadFile(c_ / "Db1" / "DRKANYO.INI"), "[Control]\r\nOther=1\r\n");
  EXPECT_FALSE(fs::exists(c_ / "Db2" / "DRKANYO.INI"));

  std::vector<platform::TWriteFailure> failed = {{u"(untouched)", 0}};
  EXPECT_TRUE(Profile().Commit(failed));
  EXPECT_THAT(failed, ElementsAre(platform::TWriteFailure{u"(untouched)", 0}));
  EXPECT_EQ(ReadFile(c_ / "Db1" / "DRKANYO.INI"), "[Control]\r\nOther=1\r\nk=1\r\n");
  EXPECT_EQ(ReadFile(c_ / "Db2" / "DRKANYO.INI"), "[Control]\r\nk=1\r\n");
  for (const char* folder : {"Db1", "Db2"}) {
    EXPECT_THAT(Listing(c_ / folder), ElementsAre("DRKANYO.INI")) << folder;
    // Placed files are held by no lock of ours.
    const int fd = ::open((c_ / folder / "DRKANYO.INI").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << folder;
    ::close(fd);
  }
}

TEST_F(PosixProfileTest, AFullBatchIsPlacedWithoutWaitingForTheCommit) {
  // However many files a run writes, no more than a batch of them wait.
  const auto path = [&](size_t i) { return c_ / ("f" + std::to_string(i) + ".ini"); };
  for (size_t i = 0; i < ProfileFiles::kBatchFiles; ++i) {
    ASSERT_TRUE(Profile().WriteString(Win(path(i).filename().string()), u"A", u"k", u"1"));
    EXPECT_EQ(fs::exists(path(0)), i + 1 == ProfileFiles::kBatchFiles) << "after " << i + 1;
  }
  for (size_t i = 0; i < ProfileFiles::kBatchFiles; ++i) {
    EXPECT_EQ(ReadFile(path(i)), "[A]\r\nk=1\r\n") << i;
  }
}

TEST_F(PosixProfileTest, AFileChangedWhileItsWriteWaitsGetsTheWriteOnWhatItHoldsThen) {
  const String replaced = Put("replaced.ini", "[A]\r\nk=0\r\n");
  const String rewritten = Put("rewritten.ini", "[A]\r\nk=0\r\n");
  ASSERT_TRUE(Profile().WriteString(replaced, u"A", u"k", u"1"));
  ASSERT_TRUE(Profile().WriteString(rewritten, u"A", u"k", u"1"));
  // Meanwhile another program puts a new file in the place of one and rewrites the other.
  WriteBytes(c_ / "new.ini", "[B]\r\nother=5\r\n");
  fs::rename(c_ / "new.ini", c_ / "replaced.ini");
  WriteBytes(c_ / "rewritten.ini", "[B]\r\nother=6\r\n[A]\r\nk=0\r\n");
  Commit();
  EXPECT_EQ(ReadFile(c_ / "replaced.ini"), "[B]\r\nother=5\r\n[A]\r\nk=1\r\n");
  EXPECT_EQ(ReadFile(c_ / "rewritten.ini"), "[B]\r\nother=6\r\n[A]\r\nk=1\r\n");
  EXPECT_THAT(Listing(c_), ElementsAre("replaced.ini", "rewritten.ini", "windows"));
}

TEST_F(PosixProfileTest, AWaitingFileIsTheSameThroughEveryPathToIt) {
  // A new file, by names that differ in case only.
  ASSERT_TRUE(Profile().WriteString(u"C:\\new.ini", u"A", u"k", u"1"));
  EXPECT_EQ(Profile().ReadString(u"C:\\NEW.INI", u"A", u"k", u""), u"1");
  ASSERT_TRUE(Profile().WriteString(u"C:\\New.Ini", u"A", u"l", u"2"));
  // A file that exists, by a path through a linked folder.
  fs::create_directories(c_ / "real");
  WriteBytes(c_ / "real" / "x.ini", "[A]\r\nk=0\r\n");
  fs::create_directory_symlink("real", c_ / "alias");
  ASSERT_TRUE(Profile().WriteString(u"C:\\alias\\x.ini", u"A", u"k", u"1"));
  EXPECT_EQ(Profile().ReadString(u"C:\\real\\x.ini", u"A", u"k", u""), u"1");
  ASSERT_TRUE(Profile().WriteString(u"C:\\real\\x.ini", u"A", u"l", u"2"));
  EXPECT_EQ(Profile().ReadString(u"C:\\alias\\x.ini", u"A", u"l", u""), u"2");
  Commit();
  EXPECT_EQ(ReadFile(c_ / "real" / "x.ini"), "[A]\r\nk=1\r\nl=2\r\n");
  EXPECT_THAT(Listing(c_ / "real"), ElementsAre("x.ini"));
  EXPECT_EQ(ReadFile(c_ / "new.ini"), "[A]\r\nk=1\r\nl=2\r\n");
  EXPECT_THAT(Listing(c_), ElementsAre("alias", "new.ini", "real", "windows"));
}

TEST_F(PosixProfileTest, WritesThatCannotBePlacedFailTheCommitNamingEachFile) {
  fs::create_directories(c_ / "gone");
  fs::create_directories(c_ / "also gone");
  const String kept = Put("kept.ini", "[A]\r\nk=0\r\n");
  ASSERT_TRUE(Profile().WriteString(u"C:\\gone\\DRKANYO.INI", u"A", u"k", u"1"));
  ASSERT_TRUE(Profile().WriteString(kept, u"A", u"k", u"1"));
  ASSERT_TRUE(Profile().WriteString(u"C:\\also gone\\DRKANYO.INI", u"A", u"k", u"1"));
  fs::remove(c_ / "gone");
  fs::remove(c_ / "also gone");
  std::vector<platform::TWriteFailure> failed;
  EXPECT_FALSE(Profile().Commit(failed));
  // Each with why: the folder on its way is not found.
  constexpr uint32_t kNotFound = platform::winerror::kPathNotFound;
  EXPECT_THAT(failed,
              ElementsAre(platform::TWriteFailure{u"C:\\gone\\DRKANYO.INI", kNotFound},
                          platform::TWriteFailure{u"C:\\also gone\\DRKANYO.INI", kNotFound}));
  // The others are placed all the same, and the next commit owes nothing.
  EXPECT_EQ(ReadFile(c_ / "kept.ini"), "[A]\r\nk=1\r\n");
  failed.clear();
  EXPECT_TRUE(Profile().Commit(failed)) << testing::PrintToString(failed);
}

TEST_F(PosixProfileTest, WritesLeftWaitingArePlacedWhenTheServiceEnds) {
  WriteBytes(c_ / "a.ini", "[A]\r\nk=0\r\n");
  {
    ProfileFiles files(platform::ICodePage::Native());
    ASSERT_TRUE(files.Write(c_ / "a.ini", u"A", u"k", u"1"));
    ASSERT_TRUE(files.Write(c_ / "b.ini", u"A", u"k", u"1"));
    EXPECT_EQ(ReadFile(c_ / "a.ini"), "[A]\r\nk=0\r\n");
  }
  EXPECT_EQ(ReadFile(c_ / "a.ini"), "[A]\r\nk=1\r\n");
  EXPECT_EQ(ReadFile(c_ / "b.ini"), "[A]\r\nk=1\r\n");
}

// A write that fails says why, once, where it failed: the write itself, or the commit that was
// to place it or make it durable.
TEST_F(PosixProfileTest, AFailedWriteSaysWhy) {
  using platform::posix::FailedWrite;
  using platform::posix::WriteOutcome;
  using platform::posix::WriteResult;
  using Faults = std::vector<std::shared_ptr<void>>;
  const auto fails = [](int error) {
    return [error](const auto&, auto...) {
      errno = error;
      return -1;
    };
  };
  const fs::path file = c_ / "DRKANYO.INI";
  const struct {
    const char* name;
    std::function<Faults()> arrange;  // before the write
    std::function<void()> meanwhile;  // between the write and the commit
    String value;
    int writeError;   // 0: the write is done
    int commitError;  // 0: the commit places it
  } cases[] = {
      {"a read-only file",
       [&] {
         fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
         return Faults{};
       },
       {},
       u"1",
       EACCES,
       0},
      {"no room for the new text",
       [&] {
         return Faults{std::make_shared<ScopedSystemCall<&SystemCalls::write>>(fails(ENOSPC))};
       },
       {},
       u"1",
       ENOSPC,
       0},
      {"a value that would not read back", [] { return Faults{}; }, {}, u"1\r\n[B]", EINVAL, 0},
      {"its folder gone before the commit", [] { return Faults{}; },
       [&] { fs::remove_all(c_ / "db"); }, u"1", 0, ENOENT},
      {"a disk that keeps no data",
       [&] {
         return Faults{std::make_shared<ScopedSystemCall<&SystemCalls::syncfs>>(fails(EIO)),
                       std::make_shared<ScopedSystemCall<&SystemCalls::fdatasync>>(fails(EIO))};
       },
       {},
       u"1",
       0,
       EIO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(c_ / "db");
    fs::create_directories(c_ / "db");
    const fs::path target = c.meanwhile ? c_ / "db" / "DRKANYO.INI" : file;
    WriteBytes(file, "[Control]\r\nOther=1\r\n");
    ProfileFiles files(platform::ICodePage::Native());
    {
      const Faults faults = c.arrange();
      const WriteResult written = files.Write(target, u"Control", u"k", c.value, u"the file");
      EXPECT_EQ(written.error, c.writeError);
      EXPECT_EQ(written.Done(), c.writeError == 0);
      if (c.meanwhile) c.meanwhile();
      const std::vector<FailedWrite> failed = files.Commit();
      ASSERT_EQ(failed.size(), c.commitError == 0 ? 0U : 1U);
      if (c.commitError != 0) {
        EXPECT_EQ(failed[0].name, u"the file");
        EXPECT_EQ(failed[0].result.outcome, WriteOutcome::Failed);
        EXPECT_EQ(failed[0].result.error, c.commitError);
      }
    }
    if (c.commitError != 0 || c.writeError != 0) {
      EXPECT_EQ(ReadFile(file), "[Control]\r\nOther=1\r\n");
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(PosixProfileTest, ARunThatDiesBeforeItsCommitLeavesEveryFileWhole) {
  const std::string old = "[Control]\r\nOther=1\r\n";
  WriteBytes(c_ / "a.ini", old);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ProfileFiles files(platform::ICodePage::Native());
    const bool written = files.Write(c_ / "a.ini", u"Control", u"k", u"1") &&
                         files.Write(c_ / "b.ini", u"Control", u"k", u"1");
    ::_exit(written ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(c_ / "a.ini"), old);
  EXPECT_FALSE(fs::exists(c_ / "b.ini"));
  // What a dead run may leave behind (a named temporary file, where the file system has no
  // unnamed ones) goes with the next write of the same file.
  ASSERT_TRUE(Profile().WriteString(Win("a.ini"), u"Control", u"k", u"1"));
  ASSERT_TRUE(Profile().WriteString(Win("b.ini"), u"Control", u"k", u"1"));
  Commit();
  EXPECT_EQ(ReadFile(c_ / "a.ini"), old + "k=1\r\n");
  EXPECT_THAT(Listing(c_), ElementsAre("a.ini", "b.ini", "windows"));
}

TEST_F(PosixProfileTest, WriteFailingHalfwayLeavesTheOldFileAndNoTemporaryFile) {
  const std::string bytes = "[A]\r\nk=" + std::string(100, '0') + "\r\n";
  const String file = Put("big.ini", bytes);
  // The new file cannot grow past 64 bytes, so its writing fails after the temporary file
  // exists.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = Profile().WriteString(file, u"A", u"k", std::u16string(200, u'1'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFile(c_ / "big.ini"), bytes);
  EXPECT_THAT(Listing(c_), ElementsAre("big.ini", "windows"));
}

// ---- What a write keeps ------------------------------------------------------------------

constexpr uid_t kNobody = 65534;

// Runs `work` in a child process as the unprivileged user nobody; whether it answered true.
bool AsNobody(const std::function<bool()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const bool ok = ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
                    ::setresuid(kNobody, kNobody, kNobody) == 0 && work();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Tests that need other users' files and a user whom permissions bind: they run as root and
// hand the writes to nobody.
class PosixProfileOwnership : public PosixProfileTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
    fs::permissions(base_, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
  }
};

struct KeptFile {
  const char* what;
  mode_t folderMode;
  bool fileOfNobody;  // else root's
  mode_t fileMode;
  bool replaced;  // else written in place
};

const KeptFile kKeptFiles[] = {
    {"own file in an own folder is replaced", 0777, true, 0640, true},
    {"own file in a read-only folder is written in place", 0555, true, 0644, false},
    {"another's writable file is written in place, keeping its owner", 0777, false, 0666, false},
    {"another's file in a sticky folder is written in place", 01777, false, 0666, false},
};

void PrintTo(const KeptFile& c, std::ostream* os) {
  *os << c.what;
}

class PosixProfileKeepsTheFile : public PosixProfileOwnership,
                                 public testing::WithParamInterface<KeptFile> {};

TEST_P(PosixProfileKeepsTheFile, WhenAnotherUserWrites) {
  const KeptFile& c = GetParam();
  const fs::path folder = c_ / "db";
  fs::create_directories(folder);
  WriteBytes(folder / "DRKANYO.INI", "[Control]\r\nOther=1\r\n");
  const uid_t owner = c.fileOfNobody ? kNobody : 0;
  ASSERT_EQ(::chown((folder / "DRKANYO.INI").c_str(), owner, owner), 0);
  ASSERT_EQ(::chmod((folder / "DRKANYO.INI").c_str(), c.fileMode), 0);
  ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
  const struct stat before = Stat(folder / "DRKANYO.INI");

  EXPECT_TRUE(AsNobody([] {
    std::vector<platform::TWriteFailure> failed;
    return Profile().WriteString(u"C:\\db\\DRKANYO.INI", u"Control", u"Update201610/CorporateNo",
                                 u"1") &&
           Profile().Commit(failed);
  })) << c.what;

  const struct stat after = Stat(folder / "DRKANYO.INI");
  EXPECT_EQ(ReadFile(folder / "DRKANYO.INI"),
            "[Control]\r\nOther=1\r\nUpdate201610/CorporateNo=1\r\n")
      << c.what;
  EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
  EXPECT_EQ(after.st_gid, before.st_gid) << c.what;
  EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
  EXPECT_EQ(after.st_ino != before.st_ino, c.replaced) << c.what;
  EXPECT_THAT(Listing(folder), ElementsAre("DRKANYO.INI")) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, PosixProfileKeepsTheFile, testing::ValuesIn(kKeptFiles));

std::string Attribute(const fs::path& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
  value.resize(size < 0 ? 0 : static_cast<size_t>(size));
  return size < 0 ? "<none>" : value;
}

// A POSIX access ACL as the kernel stores it: read and write for user nobody besides the mode.
std::string AccessAcl() {
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  const uint32_t version = 2;
  const Entry entries[] = {
      {0x01, 6, ~0u}, {0x02, 6, kNobody}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
  std::string bytes(reinterpret_cast<const char*>(&version), sizeof version);
  for (const Entry& e : entries) {
    bytes.append(reinterpret_cast<const char*>(&e.tag), 2);
    bytes.append(reinterpret_cast<const char*>(&e.perm), 2);
    bytes.append(reinterpret_cast<const char*>(&e.id), 4);
  }
  return bytes;
}

TEST_F(PosixProfileOwnership, ReplacementKeepsOwnerModeAclAndAttributes) {
  const String file = Put("kept.ini", "[A]\r\nk=1\r\n");
  const fs::path path = c_ / "kept.ini";
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const std::string acl = AccessAcl();
  ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
  ASSERT_EQ(::setxattr(path.c_str(), "user.origin", "db", 2, 0), 0);
  // A default ACL of the folder would give a new file an ACL of its own; the old one's wins.
  ASSERT_EQ(::setxattr(c_.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0), 0);
  const struct stat before = Stat(path);
  const std::string aclBefore = Attribute(path, "system.posix_acl_access");

  ASSERT_TRUE(Profile().WriteString(file, u"A", u"k", u"2"));
  Commit();
  const struct stat after = Stat(path);
  EXPECT_NE(after.st_ino, before.st_ino) << "written in place";
  EXPECT_EQ(after.st_uid, kNobody);
  EXPECT_EQ(after.st_gid, kNobody);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(Attribute(path, "system.posix_acl_access"), aclBefore);
  EXPECT_EQ(Attribute(path, "user.origin"), "db");
  EXPECT_EQ(Attribute(path, "system.posix_acl_default"), "<none>");
  EXPECT_EQ(ReadFile(path), "[A]\r\nk=2\r\n");
}

TEST_F(PosixProfileTest, FileWithASecondLinkIsWrittenInPlace) {
  const String file = Put("linked.ini", "[A]\r\nk=1\r\n");
  fs::create_hard_link(c_ / "linked.ini", c_ / "other-name.ini");
  const ino_t inode = Stat(c_ / "linked.ini").st_ino;
  ASSERT_TRUE(Profile().WriteString(file, u"A", u"k", u"22"));
  EXPECT_EQ(Stat(c_ / "linked.ini").st_ino, inode);
  EXPECT_EQ(ReadFile(c_ / "linked.ini"), "[A]\r\nk=22\r\n");
  EXPECT_EQ(ReadFile(c_ / "other-name.ini"), "[A]\r\nk=22\r\n");
  // Shorter again: the rest of the old content goes.
  ASSERT_TRUE(Profile().WriteString(file, u"A", u"k", u"3"));
  EXPECT_EQ(ReadFile(c_ / "other-name.ini"), "[A]\r\nk=3\r\n");
  EXPECT_THAT(Listing(c_), ElementsAre("linked.ini", "other-name.ini", "windows"));
}

// Also where a file that is open cannot be removed (the FUSE SMB client): the write closes a
// leftover it looked at before it removes it.
TEST_F(PosixProfileTest, WriteRemovesItsOwnLeftoverTemporaryFilesAndNothingElse) {
  for (const bool openFilesStay : {false, true}) {
    SCOPED_TRACE(openFilesStay ? "open files cannot be removed" : "open files can be removed");
    for (const auto& entry : fs::directory_iterator(c_)) {
      if (entry.path().filename() != "windows") fs::remove_all(entry.path());
    }
    const String file = Put("w.ini", "[A]\r\nk=1\r\n");
    const std::vector<std::string> leftovers = {".w.ini.0123456789ab.tmp",
                                                ".w.ini.ffffffffffff.tmp"};
    const std::vector<std::string> others = {".w.ini.0123456789AB.tmp",  ".w.ini.0123456789a.tmp",
                                             ".w.ini.0123456789abc.tmp", ".w.ini.0123456789ab.tmpx",
                                             ".x.ini.0123456789ab.tmp",  "w.ini.0123456789ab.tmp",
                                             ".w.ini.live00000000.tmp"};
    for (const std::string& name : leftovers) WriteBytes(c_ / name, "old");
    for (const std::string& name : others) WriteBytes(c_ / name, "other");
    // One that a write still in progress holds stays too.
    const std::string held = ".w.ini.aaaaaaaaaaaa.tmp";
    WriteBytes(c_ / held, "in progress");
    const int holder = ::open((c_ / held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // A folder or a link of that name is nothing a write made.
    fs::create_directory(c_ / ".w.ini.bbbbbbbbbbbb.tmp");
    fs::create_symlink("w.ini", c_ / ".w.ini.cccccccccccc.tmp");
    {
      std::optional<ScopedSystemCall<&SystemCalls::unlinkat>> refusing;
      if (openFilesStay) {
        refusing.emplace([&](const auto& real, int dirFd, const char* name, int flags) {
          const std::string path =
              dirFd == AT_FDCWD || name[0] == '/'
                  ? std::string(name)
                  : fs::read_symlink("/proc/self/fd/" + std::to_string(dirFd)).string() + "/" +
                        name;
          if (testsupport::OpenHere(path)) {
            errno = EBUSY;
            return -1;
          }
          return real(dirFd, name, flags);
        });
      }
      EXPECT_TRUE(Profile().WriteString(file, u"A", u"k", u"2"));
      Commit();
    }
    ::close(holder);

    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {held, ".w.ini.bbbbbbbbbbbb.tmp", ".w.ini.cccccccccccc.tmp",
                                     "w.ini", "windows"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(c_), expected);
    EXPECT_EQ(ReadFile(c_ / "w.ini"), "[A]\r\nk=2\r\n");
  }
}

// ---- Files that cannot be read -------------------------------------------------------------

// What reading the sections of the file raises; empty when nothing is raised.
std::string ReadError(const String& file) {
  try {
    Profile().SectionNames(file);
    Profile().ReadString(file, u"A", u"k", u"");
  } catch (const EInOutError& e) {
    return StringToUtf8(e.Message());
  }
  return {};
}

TEST_F(PosixProfileTest, FileThatExistsButCannotBeReadRaisesAnErrorNamingIt) {
  fs::create_directories(c_ / "folder.ini");
  EXPECT_THAT(ReadError(u"C:\\folder.ini"), testing::HasSubstr("C:\\folder.ini"));
  { std::ofstream huge(c_ / "huge.ini"); }
  fs::resize_file(c_ / "huge.ini", (64u << 20) + 1);
  EXPECT_THAT(ReadError(u"C:\\huge.ini"), testing::HasSubstr("C:\\huge.ini"));
  // A missing file and an empty one read as having no sections.
  EXPECT_EQ(ReadError(u"C:\\missing.ini"), "");
  EXPECT_EQ(ReadError(Put("empty.ini", "")), "");
}

TEST_F(PosixProfileOwnership, FileWithoutReadPermissionRaisesAnErrorNamingIt) {
  const String file = Put("secret.ini", "[A]\r\nk=1\r\n");
  ASSERT_EQ(::chmod((c_ / "secret.ini").c_str(), 0600), 0);
  EXPECT_TRUE(AsNobody([&] {
    return ReadError(file).find("C:\\secret.ini") != std::string::npos &&
           !Profile().WriteString(file, u"A", u"k", u"2");
  }));
  EXPECT_EQ(ReadFile(c_ / "secret.ini"), "[A]\r\nk=1\r\n");
}

// ---- Broken input --------------------------------------------------------------------------

std::string RandomBytes(size_t size) {
  std::mt19937 random(20161001);
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(random() & 0xFF));
  return bytes;
}

struct BrokenFile {
  const char* what;
  std::string bytes;
};

const BrokenFile kBrokenFiles[] = {
    {"random bytes", RandomBytes(8192)},
    {"a lone UTF-16 mark", "\xFF\xFE"},
    {"a lone UTF-8 mark", "\xEF\xBB\xBF"},
    {"UTF-16 with an odd byte count", "\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0v\0X"s},
    {"UTF-16 ending in half a line break", "\xFF\xFE[\0A\0]\0\n"s},
    {"NULs", std::string(100, '\0') + "[A]\0\0\r\nk=\0\r\n\0"s},
    {"a huge line", "[A]\r\nk=" + std::string(4 << 20, 'v')},
    {"line breaks only", "\r\r\n\n\r"},
    {"lead bytes before line breaks", "[\x81]\x81\r\nk=\x81\r\n\x81"},
    {"a header that never closes", "[" + std::string(10000, '[')},
    {"a key line holding a NUL and a lead byte",
     "[Control]\r\nUpdate201610/CorporateNo\0\x81\r\n\0"s},
    {"a key line ending at a NUL", "[A]\nk\0 junk\n"s},
    // Listed as "Control\t", which no lookup of "Control" finds: the write adds a section.
    {"a header with a blank before a NUL", "[Control\t\0]\r\nUpdate201610/CorporateNo=0\r\n"s},
    {"a lone lead byte ending an LF file", "[A]\nk=\x81"},
    {"a lone lead byte ending a CR file", "[A]\rk=\x81"},
};

void PrintTo(const BrokenFile& c, std::ostream* os) {
  *os << c.what;
}

class PosixProfileBrokenFile : public PosixProfileTest,
                               public testing::WithParamInterface<BrokenFile> {};

TEST_P(PosixProfileBrokenFile, ReadsAndTakesAWriteThatReadsBack) {
  const BrokenFile& c = GetParam();
  const String file = Put("broken.ini", c.bytes);
  Profile().SectionNames(file);
  Profile().ReadString(file, u"A", u"k", u"");
  ASSERT_TRUE(Profile().WriteString(file, u"Control", u"Update201610/CorporateNo", u"1")) << c.what;
  Commit();
  EXPECT_EQ(Profile().ReadString(file, u"Control", u"Update201610/CorporateNo", u""), u"1")
      << c.what;
  ASSERT_TRUE(Profile().WriteString(file, u"A", u"k", u"2")) << c.what;
  Commit();
  EXPECT_EQ(Profile().ReadString(file, u"A", u"k", u""), u"2") << c.what;
  EXPECT_EQ(Profile().ReadString(file, u"Control", u"Update201610/CorporateNo", u""), u"1")
      << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, PosixProfileBrokenFile, testing::ValuesIn(kBrokenFiles));

}  // namespace
