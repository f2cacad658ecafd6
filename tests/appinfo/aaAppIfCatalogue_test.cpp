// The legacy program catalogue: the menu file "wmenu.ini", the records of "sysinfov.dat" and the
// search of the fixed drives for a program's check file, through fakes of the file system, the
// volumes, the profile functions and the registry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "appinfo/aaAppIf.h"
#include "base/ssExcept.h"
#include "drives/DriveFixture.h"
#include "platform/CodePage.h"
#include "platform/Seam.h"
#include "support/FakeProfile.h"
#include "support/UninstallEntry.h"
#include "sysinfo/aaDotNetAppInfo.h"

namespace {

using testing::ElementsAre;
using testing::IsSupersetOf;

// These two paths must agree with the shared and data folders that the CatalogueTest constructor
// sets. The tests place files here while the component works out the same locations from the
// folders, so changing one side alone leaves the component looking at a file that does not exist.
constexpr char16_t kMenu[] = u"C:\\QOR\\Shared Files\\wmenu.ini";
constexpr char16_t kSysinfo[] = u"C:\\QOR\\Data\\sysinfov.dat";

// One record of the system-information file, its fields as text; each is stored in the ANSI code
// page, NUL-padded, and must fit its field.
struct Record {
  // Stored as given, trailing blanks included, which the tests of padded IDs depend on. The field
  // holds 10 bytes, and an ID that fills it has no NUL after it.
  String id;
  String name;
  String chkname;
  String cmdline;
  String ver;
};

// Writes no terminator: the NUL padding comes from the caller's zero-initialised record. N is
// deduced from the array, so a pointer will not compile here. The limit counts ANSI bytes and not
// characters: in Shift_JIS 第16.10版 has 7 characters but takes 9 bytes.
template <size_t N>
void Put(char (&field)[N], StringView text) {
  const AnsiString bytes = StringToAnsi(text);
  EXPECT_LE(bytes.size(), N) << StringToUtf8(text) << " does not fit its field";
  // EXPECT_LE reports an oversized text but does not stop the function, so the copy is still cut
  // to N to keep it out of the next field.
  std::memcpy(field, bytes.data(), std::min(bytes.size(), N));
}

// Builds the file image by appending the raw bytes of each record, in the order given. That order
// matters to the tests, as a search takes the first record that fits.
std::vector<uint8_t> SysinfoBytes(std::initializer_list<Record> records) {
  std::vector<uint8_t> bytes;
  for (const Record& r : records) {
    TSysinfoRecord record{};
    // With the reserved areas filled with letters instead of NULs, a reader that ran past a text
    // field into one of them would return extra characters and fail the comparisons.
    std::memset(record.reserved1, 'x', sizeof record.reserved1);  // never read
    std::memset(record.reserved2, 'y', sizeof record.reserved2);
    Put(record.id, r.id);
    Put(record.name, r.name);
    Put(record.chkname, r.chkname);
    Put(record.cmdline, r.cmdline);
    Put(record.ver, r.ver);
    // The in-memory layout of TSysinfoRecord serves as the file format, so a change to its members
    // or padding changes every file built here.
    const auto* raw = reinterpret_cast<const uint8_t*>(&record);
    bytes.insert(bytes.end(), raw, raw + sizeof record);
  }
  return bytes;
}

// The component with its catalogue operations and search results in view.
class Catalogue : public TaaAppInfo {
 public:
  using TaaAppInfo::FindSysinfoRecord;
  using TaaAppInfo::PreferWMenu;
  using TaaAppInfo::ReadSysinfoValue;
  using TaaAppInfo::ReadWMenuValue;
  using TaaAppInfo::TaaAppInfo;
  // Holds what the latest search left behind, so it means something only after a ReadSysinfoValue
  // call. It is empty when the check file was not found on a drive.
  const String& FoundCmdLine() const { return SysinfoCmdLine; }
  // The check file's path with the drive it was found on, such as D:\PRG\CHK.DAT, whereas the key
  // "chkname" gives the stored \PRG\CHK.DAT.
  const String& FoundChkname() const { return SysinfoChkname; }
};

// A file system whose files exist but cannot be read, as one another program holds open.
class LockedFileSystem : public FakeFileSystem {
 public:
  // Only reading is overridden. Files added to this fake still exist for the component, so it gets
  // past its existence check and fails at the read itself.
  std::vector<uint8_t> ReadFileStart(StringView path, size_t) override {
    throw EInOutError(Format(platform::SFileReadError, {path, u"32"}));
  }
};

// Profile functions that fail on every read.
class BrokenProfile : public platform::IProfile {
 public:
  // Throws the base Exception, so a caller that caught only a narrower type would let it through
  // and fail the tests that expect an empty answer.
  TNameList SectionNames(StringView) override { throw Exception(u"broken"); }
  String ReadString(StringView, StringView, StringView, StringView) override {
    throw Exception(u"broken");
  }
  // The writing side reports its result instead of throwing. It is here because the interface
  // demands it, and MenuSections inherits it unchanged.
  platform::TProfileWrite WriteString(StringView, StringView, StringView, StringView) override {
    return {};
  }
  bool Flush(StringView) override { return false; }
  bool Commit(std::vector<platform::TWriteFailure>&) override { return false; }
};

// A menu file as the profile functions list it, sections of the same name in other case
// included: each section with its title, or none.
class MenuSections : public BrokenProfile {
 public:
  // A vector of pairs keeps the order of the sections and allows DR4DD and dr4dd side by side,
  // which a lookup without regard to case would merge.
  explicit MenuSections(std::vector<std::pair<String, const char16_t*>> sections)
      : sections_(std::move(sections)) {}
  // Lists every section, with a title or without, so leaving out the untitled ones is up to the
  // component.
  TNameList SectionNames(StringView) override {
    TNameList names;
    for (const auto& section : sections_) names.Add(section.first);
    return names;
  }
  String ReadString(StringView, StringView section, StringView key, StringView) override {
    // Listing the program IDs may ask for titles only; a read of any other key fails the test.
    EXPECT_EQ(key, u"Title");
    for (const auto& [name, title] : sections_) {
      // Names are compared exactly, so DR4DD and dr4dd keep their own titles. A null title falls
      // through to the empty result, which looks the same to the caller as a title stored empty.
      if (name == section && title) return title;
    }
    return {};
  }

 private:
  std::vector<std::pair<String, const char16_t*>> sections_;
};

// The catalogue files lie in C:\QOR\Shared Files and C:\QOR\Data; the drives C, D, E and F are
// fixed drives.
class CatalogueTest : public drivetest::DriveFixture {
 protected:
  CatalogueTest() {
    // The table of registered systems outlives a single component, so it is dropped both before
    // and after each test. Otherwise one test's registry entries could answer in the next.
    FreeDotNetSysArray();
    common.Folder().SetSharedFolder(u"C:\\QOR\\Shared Files");
    common.Folder().SetDataFolder(u"C:\\QOR\\Data");
    for (const char16_t letter : {u'C', u'D', u'E', u'F'}) {
      AddDrive(letter, platform::DRIVE_FIXED_CODE);
    }
  }
  ~CatalogueTest() override { FreeDotNetSysArray(); }

  // Each call replaces the whole file, so a test that calls it twice has only the second set of
  // records.
  void WriteSysinfo(std::initializer_list<Record> records) {
    files.AddFile(kSysinfo, SysinfoBytes(records));
  }
  // The menu must be added in both places: the file system answers whether it exists, the profile
  // functions supply its values. With the profile alone the component reads nothing, as MenuValues
  // shows.
  void WriteMenu(StringView section,
                 std::initializer_list<std::pair<StringView, StringView>> keys) {
    files.AddFile(kMenu);
    profiles.AddFile(kMenu);
    for (const auto& [key, value] : keys) profiles.SetString(kMenu, section, key, value);
  }
  // A table that was already loaded does not take in the new entry, so a test that registers after
  // reading a property calls FreeDotNetSysArray as well.
  void Register(StringView id, std::initializer_list<std::pair<StringView, StringView>> values) {
    RegisterSystem(registry, id, values);
  }

  FakeProfile profiles;
  // Must stay below profiles: members are built in order and destroyed in reverse, so the fake
  // exists before it is put in use and outlives that use.
  platform::ScopedService<platform::IProfile> use_profiles{profiles};
};

// The example of a legacy installation: the check file on D and not on C, the program relative
// to the check file's folder.
const Record kDr4{u"DR4DD", u"ＤＲ４", u"\\PRG\\CHK.DAT", u"+\\PRG\\A.EXE", u"第16.10版"};

// Traces one record from end to end. The check file is found on D, so its folder is D:\PRG;
// +\PRG\A.EXE loses its marks and becomes PRG\A.EXE; joined, they give D:\PRG\PRG\A.EXE. The
// doubled PRG is therefore intended.
TEST_F(CatalogueTest, TheCheckFilesDriveAndFolderResolveTheCommandLine) {
  WriteSysinfo({kDr4});
  files.AddFile(u"D:\\PRG\\CHK.DAT");
  files.AddFile(u"D:\\PRG\\PRG\\A.EXE");
  Catalogue info(nullptr);
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"cmdline"), u"D:\\PRG\\PRG\\A.EXE");
  EXPECT_EQ(info.FoundChkname(), u"D:\\PRG\\CHK.DAT");
  // AppDir is the folder of the program, not the check file's folder D:\PRG.
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"AppDir"), u"D:\\PRG\\PRG");
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"chkname"), u"\\PRG\\CHK.DAT");  // as stored
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"name"), u"ＤＲ４");
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"ver"), u"第16.10版");
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"install"), u"True");
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"Install"), u"");  // keys are case-sensitive
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"Title"), u"");

  // Without a menu file the system-information file answers every property.
  info.SetProgramID(u"DR4DD");
  EXPECT_TRUE(info.IsInstalled());
  EXPECT_EQ(info.AppDir(), u"D:\\PRG\\PRG");
  EXPECT_EQ(info.CmdLine(), u"D:\\PRG\\PRG\\A.EXE");
  EXPECT_EQ(info.AppName(), u"ＤＲ４");
  // The stored 第16.10版 is read as a two-digit year and a month, and comes out in the long form.
  EXPECT_EQ(info.Version().VersionString(), u"2016年10月版");
}

// C holds neither file, D only the program, E and F both. E must win, which shows that the check
// file decides and the program's own presence on D does not.
TEST_F(CatalogueTest, TheFirstFixedDriveFromAToZThatHoldsTheCheckFileWins) {
  WriteSysinfo({kDr4});
  files.AddFile(u"E:\\PRG\\CHK.DAT");
  files.AddFile(u"E:\\PRG\\PRG\\A.EXE");
  files.AddFile(u"F:\\PRG\\CHK.DAT");
  files.AddFile(u"F:\\PRG\\PRG\\A.EXE");
  files.AddFile(u"D:\\PRG\\PRG\\A.EXE");  // the program alone proves nothing
  Catalogue info(nullptr);
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"AppDir"), u"E:\\PRG\\PRG");
  // The walk stopped at E: F was never asked for the check file.
  for (const String& asked : files.Asked()) EXPECT_NE(asked, u"F:\\PRG\\CHK.DAT");
}

// The first character goes if it is +, * or a backslash, and after it one backslash more. So \\\A
// loses two backslashes and keeps the third, while ++A loses only its first plus, since the second
// is not a backslash.
TEST_F(CatalogueTest, PrefixMarks) {
  struct Case {
    const char16_t* cmdline;
    const char16_t* stripped;
  } cases[] = {
      {u"+\\PRG\\A.EXE", u"PRG\\A.EXE"},
      {u"*\\PRG\\A.EXE", u"PRG\\A.EXE"},
      {u"\\PRG\\A.EXE", u"PRG\\A.EXE"},
      {u"\\\\PRG\\A.EXE", u"PRG\\A.EXE"},
      {u"\\\\\\A", u"\\A"},
      {u"+PRG\\A.EXE", u"PRG\\A.EXE"},
      {u"++A", u"+A"},
      {u"*+\\A", u"+\\A"},
      {u"+", u""},
      {u"", u""},
      {u"A.EXE", u"A.EXE"},
      {u"+D:\\A.EXE", u"D:\\A.EXE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StripPrefixMarks(c.cmdline), c.stripped) << StringToUtf8(c.cmdline);
  }
}

// Each case rewrites the record and uses a new component, so no search result carries over from
// the case before.
TEST_F(CatalogueTest, CommandLinesRelativeToTheCheckFileOrNamingADrive) {
  files.AddFile(u"D:\\PRG\\CHK.DAT");
  files.AddFile(u"D:\\PRG\\PRG\\A.EXE");
  files.AddFile(u"E:\\BIN\\A.EXE");
  struct Case {
    const char16_t* cmdline;
    const char16_t* resolved;  // empty: no match
  } cases[] = {
      {u"+\\PRG\\A.EXE", u"D:\\PRG\\PRG\\A.EXE"},
      {u"*PRG\\A.EXE", u"D:\\PRG\\PRG\\A.EXE"},
      {u"\\PRG\\A.EXE   ", u"D:\\PRG\\PRG\\A.EXE"},  // trimmed
      {u"E:\\BIN\\A.EXE", u"E:\\BIN\\A.EXE"},        // names a drive: used as stored
      {u"+E:\\BIN\\A.EXE", u"E:\\BIN\\A.EXE"},
      {u"C:\\BIN\\A.EXE", u""},  // no such program file
      {u"+\\PRG\\B.EXE", u""},
  };
  for (const Case& c : cases) {
    files.AddFile(kSysinfo, SysinfoBytes({{u"DR4DD", u"", u"\\PRG\\CHK.DAT", c.cmdline, u""}}));
    Catalogue info(nullptr);
    EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"cmdline"), c.resolved) << StringToUtf8(c.cmdline);
    // The first character of an empty string is its terminator, so a case with no resolved path
    // expects "False". "install" and "cmdline" must agree for every case.
    EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"install"), *c.resolved ? u"True" : u"False")
        << StringToUtf8(c.cmdline);
  }
}

// The program exists at the very path the record names, so the missing check file is the only
// reason for the answer.
TEST_F(CatalogueTest, ACommandLineNamingADriveStillNeedsTheCheckFile) {
  WriteSysinfo({{u"DR4DD", u"", u"\\PRG\\CHK.DAT", u"E:\\BIN\\A.EXE", u""}});
  files.AddFile(u"E:\\BIN\\A.EXE");
  Catalogue info(nullptr);
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"install"), u"False");
  EXPECT_EQ(info.FoundCmdLine(), u"");
  // The check file was looked for on every fixed drive, C and E.
  EXPECT_THAT(files.Asked(), IsSupersetOf({u"C:\\PRG\\CHK.DAT", u"E:\\PRG\\CHK.DAT"}));
}

// The walk puts each drive in front of the stored path, so D:\PRG\CHK.DAT is asked for as
// D:D:\PRG\CHK.DAT, which matches no file even though the plain path exists.
TEST_F(CatalogueTest, ACheckFileThatNamesADriveIsNeverFoundOnADrive) {
  files.AddFile(u"D:\\PRG\\CHK.DAT");
  files.AddFile(u"D:\\PRG\\A.EXE");
  // Relative to the check file: the walk finds nothing, so there is no command line.
  WriteSysinfo({{u"DR4DD", u"", u"D:\\PRG\\CHK.DAT", u"+\\A.EXE", u""}});
  Catalogue info(nullptr);
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"install"), u"False");
  EXPECT_THAT(files.Asked(), IsSupersetOf({u"C:D:\\PRG\\CHK.DAT", u"D:D:\\PRG\\CHK.DAT"}));
  // Naming a drive, the command line needs only that the stored check-file path exists.
  WriteSysinfo({{u"DR4DD", u"", u"D:\\PRG\\CHK.DAT", u"D:\\PRG\\A.EXE", u""}});
  // The same component sees the rewritten record, so the file must be read afresh for each value
  // and not kept from the first call.
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"install"), u"True");
  EXPECT_EQ(info.FoundChkname(), u"D:\\PRG\\CHK.DAT");
}

// Drives of other kinds are never handed to the search: a check file there counts for nothing,
// for the properties and for the list of program IDs alike.
TEST_F(CatalogueTest, ACheckFileOnADriveThatIsNotFixedIsNotFound) {
  struct Case {
    uint32_t type;
    const char* kind;
  } cases[] = {
      {platform::DRIVE_CDROM_CODE, "CD-ROM"},
      {platform::DRIVE_REMOTE_CODE, "network"},
      {platform::DRIVE_REMOVABLE_CODE, "removable"},
      {platform::DRIVE_RAMDISK_CODE, "RAM disk"},
  };
  WriteSysinfo({kDr4});
  files.AddFile(u"D:\\PRG\\CHK.DAT");
  files.AddFile(u"D:\\PRG\\PRG\\A.EXE");
  for (const Case& c : cases) {
    // Adding D again replaces its type, while C, E and F stay fixed.
    AddDrive(u'D', c.type);
    // Clears the requests of the previous kind, so that the checks below judge this drive type
    // alone.
    files.ClearAsked();
    Catalogue info(nullptr);
    EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"install"), u"False") << c.kind;
    EXPECT_EQ(info.FoundCmdLine(), u"") << c.kind;
    // Must run before the checks on Asked, so that they cover the listing of IDs as well as the
    // property read.
    EXPECT_THAT(TaaAppInfo::GetProgramIDs(), testing::IsEmpty()) << c.kind;
    EXPECT_THAT(files.Asked(), testing::Not(testing::Contains(u"D:\\PRG\\CHK.DAT"))) << c.kind;
    // The fixed drives around it were searched.
    EXPECT_THAT(files.Asked(), IsSupersetOf({u"C:\\PRG\\CHK.DAT", u"E:\\PRG\\CHK.DAT"})) << c.kind;
  }
}

// D, E and F hold the same files and differ only in drive type, so F can win only if D and E are
// passed over without ending the walk.
TEST_F(CatalogueTest, AFixedDriveAfterACdRomAndANetworkDriveHoldsTheCheckFile) {
  AddDrive(u'D', platform::DRIVE_CDROM_CODE);
  AddDrive(u'E', platform::DRIVE_REMOTE_CODE);
  WriteSysinfo({kDr4});
  for (const char16_t* drive : {u"D:", u"E:", u"F:"}) {
    files.AddFile(String(drive) + u"\\PRG\\CHK.DAT");
    files.AddFile(String(drive) + u"\\PRG\\PRG\\A.EXE");
  }
  Catalogue info(nullptr);
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"cmdline"), u"F:\\PRG\\PRG\\A.EXE");
  EXPECT_EQ(info.FoundChkname(), u"F:\\PRG\\CHK.DAT");
  EXPECT_THAT(TaaAppInfo::GetProgramIDs(), ElementsAre(u"DR4DD"));
  for (const String& asked : files.Asked()) {
    EXPECT_NE(asked, u"D:\\PRG\\CHK.DAT");
    EXPECT_NE(asked, u"E:\\PRG\\CHK.DAT");
  }
}

TEST_F(CatalogueTest, ACommandLineWithoutExtensionIsFoundWithOne) {
  WriteSysinfo({{u"DR4DD", u"", u"\\PRG\\CHK.DAT", u"+\\PRG\\A", u""}});
  files.AddFile(u"D:\\PRG\\CHK.DAT");
  files.AddFile(u"D:\\PRG\\PRG\\A.EXE");
  files.AddFile(u"D:\\PRG\\PRG\\A.COM");
  Catalogue info(nullptr);
  files.ClearAsked();
  // The extension serves only to prove that the program exists; the command line is returned as
  // stored.
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"cmdline"), u"D:\\PRG\\PRG\\A");  // no extension
  EXPECT_THAT(files.Asked(), testing::Contains(u"D:\\PRG\\PRG\\A.BAT"));
  // A.BAT was asked for and is missing, A.EXE exists and ends the search, so A.COM is not reached.
  // This fixes the order of the extensions: .BAT before .EXE before .COM.
  EXPECT_THAT(files.Asked(), testing::Not(testing::Contains(u"D:\\PRG\\PRG\\A.COM")));
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"install"), u"True");
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"AppDir"), u"D:\\PRG\\PRG");

  // Where no extension fits, the name itself may still be the program.
  WriteSysinfo({{u"DR4DD", u"", u"\\PRG\\CHK.DAT", u"+\\PRG\\RUN", u""}});
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"install"), u"False");
  files.AddFile(u"D:\\PRG\\PRG\\RUN");
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"cmdline"), u"D:\\PRG\\PRG\\RUN");
}

TEST_F(CatalogueTest, AnEmptyCommandLineNamesNoProgram) {
  // Files named only by an extension, where an empty command line would be probed: in the current
  // folder, in the check file's folder and at the root of a drive.
  for (const char16_t* stray : {u".EXE", u".BAT", u".COM", u"D:\\PRG\\.EXE", u"D:.EXE"}) {
    files.AddFile(stray);
  }
  files.AddFile(u"D:\\PRG\\CHK.DAT");
  // The first four strip down to nothing, and D: names a drive but no file. Without a check for
  // this, adding .EXE would hit one of the stray files above and report an installed program.
  for (const char16_t* cmdline : {u"", u"+", u"*\\", u"\\\\", u"D:"}) {
    SCOPED_TRACE(StringToUtf8(cmdline));
    WriteSysinfo({{u"DR4DD", u"ＤＲ４", u"\\PRG\\CHK.DAT", cmdline, u"第16.10版"}});
    Catalogue info(nullptr);
    EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"install"), u"False");
    EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"AppDir"), u"");
    info.SetProgramID(u"DR4DD");
    EXPECT_FALSE(info.IsInstalled());
    EXPECT_EQ(info.AppDir(), u"");
  }
  // Nor does an empty program name in the menu file.
  WriteMenu(u"DR4DD", {{u"Title", u"ＤＲ４"}, {u"ExeNameXP", u""}, {u"Version", u"2016年10月版"}});
  Catalogue info(nullptr);
  info.SetProgramID(u"DR4DD");
  files.ClearAsked();
  // The menu's 2016年10月版 equals the record's 第16.10版, and a tie goes to the menu, so this call
  // does reach the empty ExeNameXP.
  EXPECT_FALSE(info.IsInstalled());
  EXPECT_THAT(files.Asked(), testing::Not(testing::Contains(u".EXE")));
}

// The first record has the right ID but no files, so the search goes on. The second has files but
// another ID. The third fits both ways and wins over the fourth, although that one has a later
// version: position decides, not version.
TEST_F(CatalogueTest, TheFirstRecordOfTheProgramWhoseFilesExistIsFound) {
  WriteSysinfo({
      {u"DR4DD", u"古い", u"\\OLD\\CHK.DAT", u"+\\OLD.EXE", u"第15.04版"},
      {u"HQBDD", u"他の製品", u"\\PRG\\CHK.DAT", u"+\\PRG\\A.EXE", u"第17.04版"},
      {u"DR4DD", u"新しい", u"\\PRG\\CHK.DAT", u"+\\PRG\\A.EXE", u"第16.10版"},
      {u"DR4DD", u"三番目", u"\\PRG\\CHK.DAT", u"+\\PRG\\A.EXE", u"第16.11版"},
  });
  files.AddFile(u"D:\\PRG\\CHK.DAT");
  files.AddFile(u"D:\\PRG\\PRG\\A.EXE");
  Catalogue info(nullptr);
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"name"), u"新しい");
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"ver"), u"第16.10版");

  // No record of the program: "install" alone has an answer.
  EXPECT_EQ(info.ReadSysinfoValue(u"XYZ", u"install"), u"False");
  for (const char16_t* key : {u"ver", u"chkname", u"cmdline", u"name", u"AppDir"}) {
    EXPECT_EQ(info.ReadSysinfoValue(u"XYZ", key), u"") << StringToUtf8(key);
  }
  // The check-file path of the last record whose ID matched stays behind.
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"install"), u"True");
  EXPECT_EQ(info.FoundChkname(), u"D:\\PRG\\CHK.DAT");
}

// Blanks and tabs are dropped at the end of both the stored and the requested ID. A leading blank
// in the stored one counts, so " DR4DD" is not found, and prefixes or longer IDs do not match.
TEST_F(CatalogueTest, IdsMatchTrimmedAndWithoutRegardToCase) {
  files.AddFile(u"D:\\PRG\\CHK.DAT");
  files.AddFile(u"D:\\PRG\\PRG\\A.EXE");
  struct Case {
    const char16_t* stored;
    const char16_t* asked;
    bool found;
  } cases[] = {
      {u"DR4DD", u"DR4DD", true},    {u"DR4DD     ", u"DR4DD", true},
      {u"dr4dd", u"DR4DD", true},    {u"DR4DD", u"dr4dd  ", true},
      {u"Dr4Dd\t ", u"dR4dD", true}, {u" DR4DD", u"DR4DD", false},
      {u"DR4D", u"DR4DD", false},    {u"DR4DDX", u"DR4DD", false},
      {u"ＤＲ４", u"ｄｒ４", false},  // only ASCII letters fold
  };
  for (const Case& c : cases) {
    WriteSysinfo({{c.stored, u"", u"\\PRG\\CHK.DAT", u"+\\PRG\\A.EXE", u""}});
    Catalogue info(nullptr);
    EXPECT_EQ(info.ReadSysinfoValue(c.asked, u"install"), c.found ? u"True" : u"False")
        << StringToUtf8(c.stored) << " asked as " << StringToUtf8(c.asked);
  }
}

TEST_F(CatalogueTest, TextFieldsEndAtTheirFirstNulOrTheirEnd) {
  TSysinfoRecord record{};
  std::memcpy(record.id, "DR4DDDR4DD", 10);  // fills the field, no NUL
  // The count of 5 takes the bytes beyond the embedded NUL along, so CD really lies in the field
  // and the read must stop before it.
  std::memcpy(record.name, "AB\0CD", 5);
  const AnsiString name = StringToAnsi(u"ＤＲ４　顧客管理  ");
  std::memcpy(record.chkname, name.data(), name.size());
  std::memset(record.ver, 'V', sizeof record.ver);
  std::memset(record.reserved2, 'Z', sizeof record.reserved2);
  EXPECT_EQ(SysinfoField(record.id), u"DR4DDDR4DD");
  EXPECT_EQ(SysinfoField(record.name), u"AB");
  // SysinfoField itself trims nothing, neither the full-width space inside nor the blanks at the
  // end. The trimming seen in other tests happens later, in ReadSysinfoValue.
  EXPECT_EQ(SysinfoField(record.chkname), u"ＤＲ４　顧客管理  ");
  EXPECT_EQ(SysinfoField(record.ver), u"VVVVVVVVVVV");  // the next field is never read
}

// The trailing blank of the version matters to callers that compare the text, while name and
// chkname come back without theirs.
TEST_F(CatalogueTest, NameIsTrimmedAndVersionIsNot) {
  WriteSysinfo({{u"DR4DD", u"ＤＲ４  ", u"\\PRG\\CHK.DAT   ", u"+\\PRG\\A.EXE", u"第16.10版 "}});
  files.AddFile(u"D:\\PRG\\CHK.DAT");
  files.AddFile(u"D:\\PRG\\PRG\\A.EXE");
  Catalogue info(nullptr);
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"name"), u"ＤＲ４");
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"chkname"), u"\\PRG\\CHK.DAT");
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"ver"), u"第16.10版 ");
}

// The count is the size divided by 160, rounded down and held to 180: 250 bytes give 1 record and
// drop 90 bytes, while 200 * 160 + 7 bytes hold 200 whole records and give 180.
TEST_F(CatalogueTest, RecordsAreWhole160ByteBlocksAtMost180) {
  const Record filler{u"OTHER", u"", u"", u"", u""};
  struct Case {
    size_t size;
    int32_t count;
  } cases[] = {{0, 0},   {159, 0},         {160, 1},         {250, 1},
               {320, 2}, {180 * 160, 180}, {181 * 160, 180}, {200 * 160 + 7, 180}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < c.size) {
      const std::vector<uint8_t> one = SysinfoBytes({filler});
      bytes.insert(bytes.end(), one.begin(), one.end());
    }
    // The loop adds whole records until the size is reached or passed; this cuts the excess. For
    // 250 bytes it builds 320 and keeps the first 250.
    bytes.resize(c.size);
    files.AddFile(kSysinfo, bytes);
    std::vector<TSysinfoRecord> buffer(SysinfoRecordCapacity);
    // The buffer starts out nonzero, so zeros after the last record can only have come from
    // ReadSysinfoRecords. The count starts at -1 for the same reason.
    std::memset(buffer.data(), 0x55, buffer.size() * sizeof(TSysinfoRecord));
    int32_t count = -1;
    ReadSysinfoRecords(buffer.data(), SysinfoRecordCapacity, count, kSysinfo);
    EXPECT_EQ(count, c.count) << c.size << " bytes";
    // The records after the last one read are zero.
    const auto* raw = reinterpret_cast<const uint8_t*>(buffer.data() + count);
    // At 180 records nothing is left over, and the check below holds for the empty range.
    const size_t rest = (buffer.size() - static_cast<size_t>(count)) * sizeof(TSysinfoRecord);
    EXPECT_TRUE(std::all_of(raw, raw + rest, [](uint8_t b) { return b == 0; })) << c.size;
  }
}

TEST_F(CatalogueTest, ARecordBeyondThe180thIsNeverFound) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 181; ++i) {
    // Index 180 is the 181st record, one past the limit. Both its files exist, so its position
    // alone keeps it from being found.
    const Record r{i == 180 ? u"DR4DD" : u"OTHER", u"", u"\\PRG\\CHK.DAT", u"+\\PRG\\A.EXE", u""};
    const std::vector<uint8_t> one = SysinfoBytes({r});
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  files.AddFile(kSysinfo, bytes);
  files.AddFile(u"D:\\PRG\\CHK.DAT");
  files.AddFile(u"D:\\PRG\\PRG\\A.EXE");
  Catalogue info(nullptr);
  EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", u"install"), u"False");
  // A missing file holds no records and is not read.
  int32_t count = -1;
  std::vector<TSysinfoRecord> buffer(SysinfoRecordCapacity);
  ReadSysinfoRecords(buffer.data(), SysinfoRecordCapacity, count, u"C:\\nowhere.dat");
  EXPECT_EQ(count, 0);
}

// An absent file makes even "install" empty, unlike a file that merely lacks the program, where it
// is "False". Code that tells the two apart relies on this difference.
TEST_F(CatalogueTest, WithoutTheFileEveryKeyIsEmptyAndNoDriveIsWalked) {
  Catalogue info(nullptr);
  for (const char16_t* key : {u"ver", u"chkname", u"cmdline", u"name", u"AppDir", u"install"}) {
    EXPECT_EQ(info.ReadSysinfoValue(u"DR4DD", key), u"") << StringToUtf8(key);
  }
  EXPECT_THAT(files.Asked(), testing::Each(testing::Eq(String(kSysinfo))));
  EXPECT_THAT(volumes.driveTypeRoots, testing::IsEmpty());
}

// A failed read must reach the caller as an exception and not pass for a program that is not
// installed. Profile failures are handled the other way: they turn into empty values.
TEST_F(CatalogueTest, AFileThatCannotBeReadFailsTheReadOfTheProperty) {
  LockedFileSystem locked;
  locked.AddFile(kSysinfo);
  locked.AddFile(u"D:\\PRG\\CHK.DAT");
  platform::ScopedService<platform::IFileSystem> use(locked);
  Catalogue info(nullptr);
  info.SetProgramID(u"DR4DD");
  const String message = Format(platform::SFileReadError, {kSysinfo, u"32"});
  for (const auto& read : std::initializer_list<std::function<void()>>{
           [&] { info.IsInstalled(); }, [&] { info.AppDir(); }, [&] { info.CmdLine(); },
           [&] { TaaAppInfo::GetProgramIDs(); }}) {
    try {
      read();
      // Reached only if the call returned normally; without it a swallowed error would pass
      // unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

TEST_F(CatalogueTest, MenuValues) {
  Catalogue info(nullptr);
  profiles.SetString(kMenu, u"DR4DD", u"Title", u"ＤＲ４");
  // A profile the file system does not show is not read.
  EXPECT_EQ(info.ReadWMenuValue(u"DR4DD", u"Title"), u"");
  WriteMenu(u"DR4DD", {{u"ExeNameXP", u"C:\\DR4\\DR4.EXE"}});
  // The title set before the menu file existed is now readable, so the earlier empty answer came
  // from the missing file and not from a missing key.
  EXPECT_EQ(info.ReadWMenuValue(u"DR4DD", u"Title"), u"ＤＲ４");
  EXPECT_EQ(info.ReadWMenuValue(u"dr4dd", u"exenamexp"), u"C:\\DR4\\DR4.EXE");
  EXPECT_EQ(info.ReadWMenuValue(u"DR4DD", u"Version"), u"");
  EXPECT_EQ(info.ReadWMenuValue(u"HQBDD", u"Title"), u"");

  BrokenProfile broken;
  platform::ScopedService<platform::IProfile> use(broken);
  // The menu file still exists, so the read does reach the throwing profile, and the exception
  // becomes an empty value.
  EXPECT_EQ(info.ReadWMenuValue(u"DR4DD", u"Title"), u"");
}

TEST_F(CatalogueTest, TheMenuFileIsPreferredUnlessTheOtherIsNewer) {
  files.AddFile(u"D:\\PRG\\CHK.DAT");
  files.AddFile(u"D:\\PRG\\PRG\\A.EXE");
  struct Case {
    const char16_t* menu;     // null: no such key
    const char16_t* sysinfo;  // null: no record
    bool prefer_menu;
  } cases[] = {
      {u"2016年10月版", u"第16.09版", true},
      {u"2016年09月版", u"第16.10版", false},
      {nullptr, nullptr, true},
      {u"2016年10月版", u"第16.10版", true},
      {nullptr, u"第16.10版", false},
      {u"2016年10月版", nullptr, true},
      {u"2016年10月版", u"第16.10版A", false},
      {u"unknown", u"unknown", true},
  };
  for (const Case& c : cases) {
    // A new profile for each case keeps the Version key of an earlier case from answering where
    // the menu is meant to have none.
    FakeProfile case_profiles;
    platform::ScopedService<platform::IProfile> use(case_profiles);
    files.AddFile(kMenu);
    case_profiles.AddFile(kMenu);
    if (c.menu) case_profiles.SetString(kMenu, u"DR4DD", u"Version", c.menu);
    // For a null version the record gets another ID, so the file is still present but holds
    // nothing for DR4DD.
    WriteSysinfo({{c.sysinfo ? u"DR4DD" : u"OTHER", u"", u"\\PRG\\CHK.DAT", u"+\\PRG\\A.EXE",
                   c.sysinfo ? c.sysinfo : u""}});
    Catalogue info(nullptr);
    // The record wins only when its version is later, as 16.10 is against 2016年09月, or when the
    // menu has none. Ties, and versions missing on both sides, go to the menu. A suffix counts as
    // later: 第16.10版A beats 2016年10月版.
    EXPECT_EQ(info.PreferWMenu(u"DR4DD"), c.prefer_menu)
        << (c.menu ? StringToUtf8(c.menu) : "none") << " / "
        << (c.sysinfo ? StringToUtf8(c.sysinfo) : "none");
  }
}

TEST_F(CatalogueTest, PropertiesFollowThePreferredFile) {
  WriteSysinfo({{u"DR4DD", u"旧ＤＲ４", u"\\PRG\\CHK.DAT", u"+\\PRG\\A.EXE", u"第16.04版"}});
  files.AddFile(u"D:\\PRG\\CHK.DAT");
  files.AddFile(u"D:\\PRG\\PRG\\A.EXE");
  files.AddFile(u"C:\\DR4\\DR4.EXE");
  WriteMenu(u"DR4DD", {{u"Title", u"ＤＲ４"},
                       {u"ExeNameXP", u"C:\\DR4\\DR4.EXE"},
                       {u"ParamXP", u"/m"},
                       {u"Version", u"2016年10月版"}});
  Catalogue info(nullptr);
  info.SetProgramID(u"DR4DD");
  EXPECT_EQ(info.AppName(), u"ＤＲ４");
  EXPECT_EQ(info.CmdLine(), u"C:\\DR4\\DR4.EXE /m");
  EXPECT_EQ(info.AppDir(), u"C:\\DR4");
  EXPECT_TRUE(info.IsInstalled());

  // January 2016 is older than the record's 16.04, so the same component now answers from the
  // other file. The preference must therefore be worked out on each read, not once in
  // SetProgramID.
  profiles.SetString(kMenu, u"DR4DD", u"Version", u"2016年01月版");
  EXPECT_EQ(info.AppName(), u"旧ＤＲ４");
  EXPECT_EQ(info.CmdLine(), u"D:\\PRG\\PRG\\A.EXE");
  EXPECT_EQ(info.AppDir(), u"D:\\PRG\\PRG");
  EXPECT_TRUE(info.IsInstalled());
}

TEST_F(CatalogueTest, ARecordWhoseFilesAreMissingIsNotInstalled) {
  WriteSysinfo({kDr4});
  files.AddFile(u"D:\\PRG\\CHK.DAT");  // the program file is missing
  Catalogue info(nullptr);
  info.SetProgramID(u"DR4DD");
  EXPECT_FALSE(info.IsInstalled());
  EXPECT_EQ(info.AppDir(), u"");

  // The registered system then answers.
  Register(u"DR4DD", {{u"InstallDirectory", u"C:\\QOR\\DR4"}});
  // The reads above may already have loaded the table without this entry; dropping it makes the
  // next read take the registry afresh.
  FreeDotNetSysArray();
  files.AddFile(u"C:\\QOR\\DR4\\QORSetup.ini");
  EXPECT_TRUE(info.IsInstalled());
  EXPECT_EQ(info.AppDir(), u"C:\\QOR\\DR4");
}

TEST_F(CatalogueTest, ProgramIdsOfMenuThenCatalogueThenTable) {
  files.AddFile(kMenu);
  MenuSections menu({{u"DR4DD", u"ＤＲ４"},
                     {u"NOTITLE", nullptr},
                     {u"dr4dd", u"again"},
                     {u"EMPTY", u""},
                     {u"MENU2", u"二番目"}});
  platform::ScopedService<platform::IProfile> use(menu);
  WriteSysinfo({
      {u"HQBDD", u"", u"\\PRG\\CHK.DAT", u"+\\PRG\\A.EXE", u""},
      {u"GONE", u"", u"\\GONE\\CHK.DAT", u"+\\A.EXE", u""},
      {u"DR4DD   ", u"", u"\\PRG\\CHK.DAT", u"+\\PRG\\A.EXE", u""},
      {u"QQQ  ", u"", u"\\PRG\\CHK.DAT", u"+\\PRG\\A.EXE", u""},
      {u"qqq", u"", u"\\PRG\\CHK.DAT", u"+\\PRG\\A.EXE", u""},  // "QQQ  " is no match as it stands
      {u"", u"", u"\\PRG\\CHK.DAT", u"+\\PRG\\A.EXE", u""},
      {u"NOEXT", u"", u"\\PRG\\CHK.DAT", u"+\\PRG\\A", u""},  // no extension is tried here
      {u"DRIVE", u"", u"\\PRG\\CHK.DAT", u"E:\\BIN\\B.EXE", u""},
      {u"menu2", u"", u"\\PRG\\CHK.DAT", u"+\\PRG\\A.EXE", u""},
  });
  files.AddFile(u"D:\\PRG\\CHK.DAT");
  files.AddFile(u"D:\\PRG\\PRG\\A.EXE");
  files.AddFile(u"E:\\BIN\\B.EXE");
  Register(u"dr4dd", {});
  Register(u"REG01", {});
  Register(u"hqbdd ", {});
  Register(u"QQQ", {});
  // Each candidate is trimmed and compared without case against the items as listed. "DR4DD   " is
  // hidden by the menu's DR4DD, "QQQ  " is added with its blanks, qqq does not match that and is
  // added too, and the registered QQQ is hidden by qqq. Untitled sections, empty IDs and records
  // whose files are not found drop out.
  EXPECT_THAT(TaaAppInfo::GetProgramIDs(),
              ElementsAre(u"DR4DD", u"MENU2", u"HQBDD", u"QQQ  ", u"qqq", u"DRIVE", u"REG01"));
}

TEST_F(CatalogueTest, ARecordIdPaddedWithBlanksIsListedWithThem) {
  WriteSysinfo({{u"DR4DD   ", u"", u"\\PRG\\CHK.DAT", u"+\\PRG\\A.EXE", u""}});
  files.AddFile(u"D:\\PRG\\CHK.DAT");
  files.AddFile(u"D:\\PRG\\PRG\\A.EXE");
  Register(u"DR4DD", {});
  // Listed items are compared as they stand, so the padded one does not hide the registered one.
  EXPECT_THAT(TaaAppInfo::GetProgramIDs(), ElementsAre(u"DR4DD   ", u"DR4DD"));
}

TEST_F(CatalogueTest, AMenuThatCannotBeReadListsNothing) {
  files.AddFile(kMenu);
  Register(u"REG01", {});
  BrokenProfile broken;
  platform::ScopedService<platform::IProfile> use(broken);
  // The exception costs only the menu's share of the list; the registered systems are still added.
  EXPECT_THAT(TaaAppInfo::GetProgramIDs(), ElementsAre(u"REG01"));
}

}  // namespace
