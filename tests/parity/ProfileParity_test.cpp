// The Linux profile files against the Windows profile functions: every fixture file is read back
// by the Windows probe under Wine and by our implementation, and the two dumps must agree; the
// same writes applied to copies by each side must read back alike, whoever reads them.
//
//   profile_parity PROBE   PROBE: profile_probe.exe of a Windows build (64- or 32-bit)
// Exits with 77 (skipped) when DR4_NO_WINE=1; fails when the probe has not been built.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>

#include "parity/ProfileDump.h"
#include "platform/Profile.h"
#include "portable/CodePage932.h"
#include "portable/ProfileDocument.h"
#include "portable/WindowsPath.h"
#include "support/RunCommand.h"
#include "support/ScopedEnvVar.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/WineProbe.h"
#include "wineprefix/PrefixPaths.h"

namespace {

using testsupport::kWineRun;
using testsupport::ReadFile;
using testsupport::ShellQuote;

namespace fs = std::filesystem;

// The Windows probe, named on the command line.
fs::path gProbe;
const fs::path kFixtures = DR4_PROFILE_FIXTURES;

// The same file as Wine's drive Z: (the Unix root) names it; both sides are given this name.
String WindowsName(const fs::path& path) {
  return Utf8ToString(testsupport::OnDriveZ(path));
}

struct ProbeCommand {
  std::string command;  // "dump" or "write"
  String file;          // the file's Windows name
  fs::path extra;       // queries of a dump (none when empty), writes of a write
};

// Runs the commands in one start of the probe under Wine (in the Wine prefix `prefix`, else the
// project's test prefix); the output of each, or a failed expectation. `restore` puts back what
// the commands' writes change before each start.
std::vector<std::string> RunProbe(const std::vector<ProbeCommand>& commands,
                                  const std::function<void()>& restore = {},
                                  const fs::path& prefix = {}) {
  std::string line = ShellQuote(kWineRun.string()) + " " + ShellQuote(gProbe.string());
  if (!prefix.empty()) line = "DR4_WINEPREFIX=" + ShellQuote(prefix.string()) + " " + line;
  for (const ProbeCommand& c : commands) {
    line += " " + c.command + " " + ShellQuote(StringToUtf8(c.file)) + " " +
            (c.extra.empty() ? "-" : ShellQuote(StringToUtf8(WindowsName(c.extra))));
  }
  // A run is tried again when it changes nothing or what it changes is put back first.
  const bool readsOnly = std::all_of(commands.begin(), commands.end(),
                                     [](const ProbeCommand& c) { return c.command == "dump"; });
  std::string out;
  const int status = testsupport::RunCommand(line, out, readsOnly || restore ? 3 : 1, restore);
  EXPECT_EQ(status, 0) << line;
  std::vector<std::string> outputs;
  static constexpr std::string_view kEnd = "=== end\n";
  for (size_t pos = 0, end; (end = out.find(kEnd, pos)) != std::string::npos;
       pos = end + kEnd.size()) {
    outputs.push_back(out.substr(pos, end - pos));
  }
  EXPECT_EQ(outputs.size(), commands.size()) << line << "\n" << out;
  outputs.resize(commands.size());
  return outputs;
}

// Sections and values through the Linux profile seam; the key list, which the seam does not
// offer, from the parsed file.
class OurReader final : public profiledump::Reader {
 public:
  explicit OurReader(fs::path file) : OurReader(WindowsName(file), file) {}
  OurReader(String windows, fs::path file) : unix_(std::move(file)), windows_(std::move(windows)) {}

  std::vector<String> Sections() override {
    const TNameList names = platform::IProfile::Native().SectionNames(windows_);
    return {names.begin(), names.end()};
  }
  std::vector<String> Keys(StringView section) override {
    return platform::posix::ProfileDocument::Parse(ReadFile(unix_), platform::CodePage932())
        .KeyNames(section);
  }
  String Value(StringView section, StringView key, StringView defaultValue) override {
    return platform::IProfile::Native().ReadString(windows_, section, key, defaultValue);
  }

 private:
  fs::path unix_;
  String windows_;
};

std::string OurDump(const fs::path& file, const fs::path& queries) {
  OurReader reader(file);
  return profiledump::Dump(reader,
                           profiledump::ParseQueries(queries.empty() ? "" : ReadFile(queries)));
}

fs::path Sidecar(const std::string& name, const char* extension) {
  fs::path path = kFixtures / (name + extension);
  return fs::exists(path) ? path : fs::path();
}

// The fixtures by name: an .ini file, or lookups (.queries) or writes (.writes) of a file that
// does not exist; only those with writes when `writesOnly`.
std::vector<std::string> FixtureNames(bool writesOnly) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    if (writesOnly && entry.path().extension() != ".writes") continue;
    std::string name = entry.path().stem().string();
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ProfileParity : public testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    temp_ = std::make_unique<testsupport::TempDir>("dr4-profile-parity");
    root_ = temp_->Path();
    // Our side works in a prefix of its own whose drive Z: is the Unix root, as in Wine's.
    fs::create_directories(root_ / "prefix" / "dosdevices");
    fs::create_directory_symlink("/", root_ / "prefix" / "dosdevices" / "z:");
    prefix_ =
        std::make_unique<testsupport::ScopedEnvVar>("WINEPREFIX", (root_ / "prefix").string());
  }
  static void TearDownTestSuite() {
    prefix_.reset();
    temp_.reset();
  }

  std::string Name() const { return GetParam(); }
  fs::path Ini() const { return kFixtures / (Name() + ".ini"); }

  static inline std::unique_ptr<testsupport::TempDir> temp_;
  static inline std::unique_ptr<testsupport::ScopedEnvVar> prefix_;
  static inline fs::path root_;
};

class ProfileParityWrites : public ProfileParity {};

// Windows reads the unit of a lone last byte of a UTF-16 file with whatever byte lies past the
// end of its buffer, so its answer there is not repeatable. It is given the file with that unit
// completed by a NUL byte, as we complete it; every other fixture it reads as it stands.
fs::path AsWindowsReadsItAlike(const fs::path& ini, const fs::path& dir) {
  const std::string bytes = ReadFile(ini);
  const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  if (!utf16 || bytes.size() % 2 == 0) return ini;
  fs::create_directories(dir);
  const fs::path completed = dir / ini.filename();
  std::ofstream(completed, std::ios::binary) << bytes << '\0';
  return completed;
}

// What Windows reads back from every fixture, by name, from one start of the probe (a start of
// the 32-bit probe takes seconds under emulation).
const std::map<std::string, std::string>& WindowsDumps(const fs::path& root) {
  static const std::map<std::string, std::string> dumps = [&] {
    const std::vector<std::string> names = FixtureNames(false);
    std::vector<ProbeCommand> commands;
    for (const std::string& name : names) {
      commands.push_back(
          {"dump",
           WindowsName(AsWindowsReadsItAlike(kFixtures / (name + ".ini"), root / "completed")),
           Sidecar(name, ".queries")});
    }
    const std::vector<std::string> outputs = RunProbe(commands);
    std::map<std::string, std::string> byName;
    for (size_t i = 0; i < names.size(); ++i) byName[names[i]] = outputs[i];
    return byName;
  }();
  return dumps;
}

TEST_P(ProfileParity, ReadsBackAlike) {
  const fs::path queries = Sidecar(Name(), ".queries");
  EXPECT_EQ(OurDump(Ini(), queries), WindowsDumps(root_).at(Name()));
}

// A write fixture's run on both sides: our side's results of its writes, why its commit failed,
// and the probe's answers (Windows' results of the same writes, then Windows' reading
// of its file and of ours).
struct WriteRun {
  std::string ourResults;
  std::string commitFailure;
  std::vector<std::string> probe;
};

// Every write fixture written by us, then by Windows and read back by it, in one start of the
// probe (its writes go to copies that are put back before a start that is tried again).
const std::map<std::string, WriteRun>& WriteRuns(const fs::path& root) {
  static const std::map<std::string, WriteRun> runs = [&] {
    const std::vector<std::string> names = FixtureNames(true);
    const auto fresh = [](const std::string& name, const fs::path& copy) {
      fs::create_directories(copy.parent_path());
      fs::remove(copy);
      if (const fs::path ini = kFixtures / (name + ".ini"); fs::exists(ini)) {
        fs::copy_file(ini, copy);
      }
    };
    const auto theirs = [&](const std::string& name) { return root / "wine" / (name + ".ini"); };
    const auto ours = [&](const std::string& name) { return root / "ours" / (name + ".ini"); };

    std::map<std::string, WriteRun> byName;
    std::vector<ProbeCommand> commands;
    for (const std::string& name : names) {
      const fs::path writes = Sidecar(name, ".writes");
      const fs::path queries = Sidecar(name, ".queries");
      fresh(name, ours(name));
      WriteRun& run = byName[name];
      for (const auto& write : profiledump::ParseWrites(ReadFile(writes))) {
        const bool ok = platform::IProfile::Native().WriteString(
            WindowsName(ours(name)), write.section, write.key, write.value);
        run.ourResults += ok ? "ok\n" : "failed\n";
      }
      if (std::vector<platform::TWriteFailure> failed;
          !platform::IProfile::Native().Commit(failed)) {
        run.commitFailure = "the commit failed at " + testing::PrintToString(failed);
      }
      commands.push_back({"write", WindowsName(theirs(name)), writes});
      commands.push_back({"dump", WindowsName(theirs(name)), queries});
      commands.push_back({"dump", WindowsName(ours(name)), queries});
    }
    const std::vector<std::string> outputs = RunProbe(commands, [&] {
      for (const std::string& name : names) fresh(name, theirs(name));
    });
    for (size_t i = 0; i < names.size(); ++i) {
      byName[names[i]].probe.assign(outputs.begin() + static_cast<std::ptrdiff_t>(3 * i),
                                    outputs.begin() + static_cast<std::ptrdiff_t>(3 * i + 3));
    }
    return byName;
  }();
  return runs;
}

TEST_P(ProfileParityWrites, ReadBackAlike) {
  const fs::path queries = Sidecar(Name(), ".queries");
  const WriteRun& run = WriteRuns(root_).at(Name());
  ASSERT_EQ(run.commitFailure, "");
  EXPECT_EQ(run.ourResults, run.probe[0]);
  const std::string& expected = run.probe[1];
  EXPECT_EQ(run.probe[2], expected) << "our file read by Windows";
  EXPECT_EQ(OurDump(root_ / "ours" / (Name() + ".ini"), queries), expected)
      << "our file read by us";
  EXPECT_EQ(OurDump(root_ / "wine" / (Name() + ".ini"), queries), expected)
      << "the file Windows wrote, read by us";
}

// ---- Paths: database folders on a file server and the other forms of path ----------------

// A file named by one form of path, in a prefix laid out as `layout` says: "unc" has the folders
// dosdevices/unc/fileserver/share/DB9, unc/UPSRV/UPSHARE/DB9, unc/ｓｒｖ/share and unc/lonesrv;
// "none" has no dosdevices/unc; "upper" has those folders below dosdevices/UNC. Every layout has
// drive C's DB\F1.
struct PathForm {
  const char* layout;
  const char16_t* file;
};

const PathForm kPathForms[] = {
    {"unc", u"\\\\fileserver\\share\\DB9\\DRKANYO.INI"},
    {"unc", u"\\\\FILESERVER\\SHARE\\DB9\\U1.INI"},
    {"unc", u"\\\\FileServer\\Share\\db9\\u2.ini"},
    {"unc", u"\\\\upsrv\\upshare\\db9\\U3.INI"},
    {"unc", u"\\\\ＳＲＶ\\SHARE\\FW.INI"},
    {"unc", u"\\\\?\\UNC\\fileserver\\share\\DB9\\A.INI"},
    {"unc", u"\\\\?\\unc\\fileserver\\share\\DB9\\B.INI"},
    {"unc", u"\\\\.\\UNC\\fileserver\\share\\DB9\\C.INI"},
    {"unc", u"\\\\?\\UNC/fileserver/share/DB9/J.INI"},
    {"unc", u"//fileserver/share/DB9/G.INI"},
    {"unc", u"\\\\fileserver/share\\DB9/H.INI"},
    {"unc", u"/\\fileserver\\share\\DB9\\H2.INI"},
    {"unc", u"\\\\\\fileserver\\share\\DB9\\TS.INI"},
    {"unc", u"\\\\.\\C:\\DB\\F1\\D.INI"},
    {"unc", u"\\\\?\\C:\\DB\\F1\\E.INI"},
    {"unc", u"\\\\.\\c:\\DB\\F1\\E2.INI"},
    {"unc", u"\\\\?\\C:/DB/F1/F.INI"},
    {"unc", u"//?/C:/DB/F1/I.INI"},
    {"unc", u"//./C:/DB/F1/I2.INI"},
    {"unc", u"\\\\?\\C:\\..\\c:\\DB\\F1\\X1.INI"},
    {"unc", u"\\\\.\\C:\\..\\..\\c:\\DB\\F1\\X2.INI"},
    {"unc", u"\\\\?\\C:\\DB\\F1\\..\\F1\\Q.INI"},
    {"unc", u"\\\\fileserver\\share\\ROOT.INI"},
    {"unc", u"\\\\fileserver\\M3.INI"},
    {"unc", u"\\\\lonesrv\\M3b.INI"},
    {"unc", u"\\\\?\\UNC\\fileserver\\M5.INI"},
    {"unc", u"\\\\?\\UNC\\M6.INI"},
    {"unc", u"\\\\.\\UNC\\M7.INI"},
    {"unc", u"\\\\fileserver\\share\\DB9\\..\\..\\..\\DD.INI"},
    {"unc", u"\\\\fileserver\\share\\..\\P3.INI"},
    {"unc", u"\\\\?\\UNC\\fileserver\\share\\DB9\\..\\..\\..\\DD2.INI"},
    {"unc", u"\\\\fileserver\\share\\DB9.\\TD.INI"},
    {"unc", u"\\\\fileserver\\share\\DB9\\TB3.INI "},
    {"unc", u"\\\\fileserver\\share\\DB9\\DOT13.INI."},
    {"unc", u"\\\\fileserver\\share\\DB9\\.\\S.INI"},
    {"unc", u"\\\\fileserver\\share\\DB9\\\\E2.INI"},
    {"unc", u"\\\\?\\UNC\\fileserver\\share\\\\DB9\\E7.INI"},
    {"unc", u"\\\\?\\UNC\\fileserver.\\share\\DB9\\SD4.INI"},
    {"unc", u"C:\\DB\\F1\\TB4.INI "},
    {"unc", u"\\\\?\\C:\\DB\\F1\\TB5.INI "},
    {"unc", u"C:\\DB.\\F1\\DOT3.INI"},
    {"unc", u"C:\\DB\\F1..\\DOT5.INI"},
    {"unc", u"C:\\DB\\F1\\DOT9.INI. ."},
    {"unc", u"\\\\?\\C:\\DB.\\F1\\DOT10.INI"},
    {"unc", u"C:\\DB\\\\F1\\E4.INI"},
    {"unc", u"C:DB\\F1\\REL.INI"},
    {"unc", u"\\\\server"},
    {"unc", u"\\\\fileserver\\noshare\\DB9\\M1.INI"},
    {"unc", u"\\\\noserver\\share\\M2.INI"},
    {"unc", u"\\\\fileserver\\\\M4.INI"},
    {"unc", u"\\\\fileserver\\share\\\\DB9\\E.INI"},
    {"unc", u"\\\\fileserver\\..\\share\\DB9\\P4.INI"},
    {"unc", u"\\\\fileserver\\..\\fileserver\\share\\P.INI"},
    {"unc", u"\\\\fileserver\\share.\\DB9\\SD.INI"},
    {"unc", u"\\\\fileserver.\\share\\DB9\\SD2.INI"},
    {"unc", u"\\\\fileserver \\share\\DB9\\SD3.INI"},
    {"unc", u"\\\\fileserver\\share\\DB9 \\TB.INI"},
    {"unc", u"\\\\fileserver\\share\\DB9\\sub\\NOFOLDER.INI"},
    {"unc", u"\\\\?\\UNC\\fileserver\\share\\..\\..\\..\\..\\..\\UX.INI"},
    {"unc", u"\\\\.\\C:\\..\\DB\\F1\\DOT.INI"},
    {"unc", u"\\\\?\\C:\\..\\DB\\F1\\DOT2.INI"},
    {"unc", u"\\\\.\\C:DOTC.INI"},
    {"unc", u"\\\\?\\C:QC.INI"},
    {"unc", u"\\\\.\\Q:\\x.INI"},
    {"unc", u"\\\\?\\GLOBALROOT\\??\\C:\\DB\\F1\\GR.INI"},
    {"unc", u"\\??\\C:\\DB\\F1\\NT.INI"},
    {"unc", u"C:\\DB\\F1 \\TB2.INI"},
    {"unc", u"C:\\DB\\F1. \\DOT6.INI"},
    {"unc", u"C:\\DB\\F1 .\\DOT7.INI"},
    {"unc", u"\\\\"},
    {"unc", u"\\\\?\\"},
    {"unc", u"\\\\.\\"},
    {"none", u"\\\\fileserver\\share\\DB9\\NOUNC.INI"},
    {"none", u"\\\\?\\UNC\\fileserver\\share\\DB9\\NOUNC2.INI"},
    {"none", u"\\\\.\\UNC\\fileserver\\share\\DB9\\NOUNC3.INI"},
    {"upper", u"\\\\fileserver\\share\\DB9\\UPPER.INI"},
    {"upper", u"\\\\?\\UNC\\fileserver\\share\\DB9\\UPPER2.INI"},
};

const char* const kLayouts[] = {"unc", "none", "upper"};

// The prefix's folders for `layout`, with nothing written in them yet.
void LayOut(const fs::path& prefix, std::string_view layout) {
  const fs::path devices = prefix / "dosdevices";
  fs::remove_all(devices / "unc");
  fs::remove_all(devices / "UNC");
  fs::remove_all(prefix / "drive_c" / "DB");
  fs::create_directories(prefix / "drive_c" / "DB" / "F1");
  if (layout == "none") return;
  const fs::path unc = devices / (layout == "upper" ? "UNC" : "unc");
  for (const char* folder :
       {"fileserver/share/DB9", "UPSRV/UPSHARE/DB9", "ｓｒｖ/share", "lonesrv"}) {
    fs::create_directories(unc / folder);
  }
}

// Every file of the laid-out folders, by its path relative to the prefix.
std::set<std::string> LaidOutFiles(const fs::path& prefix) {
  std::set<std::string> files;
  for (const char* folder : {"dosdevices/unc", "dosdevices/UNC", "drive_c/DB"}) {
    if (!fs::exists(prefix / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(prefix / folder)) {
      if (!entry.is_directory()) files.insert(entry.path().lexically_relative(prefix).string());
    }
  }
  return files;
}

std::string Joined(const std::set<std::string>& files) {
  std::string text;
  for (const std::string& file : files) text += file + "\n";
  return text;
}

// Both sides' answers: per form, the write's result and, where Windows wrote, the dump read back
// through the same name; per layout, the files left behind.
struct PathRuns {
  std::vector<std::string> wine, ours;
  std::map<std::string, std::string> wineFiles, ourFiles;
};

// Our side's dump of a file named by any form of path; the key list from the file our mapping
// finds.
std::string OurFormDump(StringView file, const fs::path& queries) {
  const auto unix =
      platform::posix::ToUnixPath(platform::posix::NormalizedPath(file)).value_or(fs::path());
  OurReader reader{String(file), unix};
  return profiledump::Dump(reader, profiledump::ParseQueries(ReadFile(queries)));
}

// Each layout is written by Windows under Wine, then laid out afresh and written by us, in one
// Wine prefix of the test's own: both sides find the same dosdevices.
const PathRuns& RunPaths(const fs::path& root) {
  static const PathRuns runs = [&] {
    PathRuns r;
    r.wine.resize(std::size(kPathForms));
    r.ours.resize(std::size(kPathForms));
    const fs::path prefix = root / "paths-prefix";
    const std::string inPrefix = "DR4_WINEPREFIX=" + ShellQuote(prefix.string()) + " " +
                                 ShellQuote((kWineRun.parent_path() / "wine-prefix").string());
    std::string out;
    EXPECT_EQ(testsupport::RunCommand(inPrefix + " boot", out), 0);
    const fs::path writes = root / "paths.writes", queries = root / "paths.queries";
    std::ofstream(writes) << "Control\tUpdate201610/CorporateNo\t1\n";
    std::ofstream(queries) << "Control\tUpdate201610/CorporateNo\n";

    for (const std::string layout : kLayouts) {
      std::vector<size_t> forms;
      std::vector<ProbeCommand> commands;
      for (size_t i = 0; i < std::size(kPathForms); ++i) {
        if (kPathForms[i].layout != layout) continue;
        forms.push_back(i);
        commands.push_back({"write", kPathForms[i].file, writes});
        commands.push_back({"dump", kPathForms[i].file, queries});
      }
      const std::vector<std::string> outputs = RunProbe(
          commands, [&] { LayOut(prefix, layout); }, prefix);
      for (size_t k = 0; k < forms.size(); ++k) {
        const bool written = outputs[2 * k] == "ok\n";
        r.wine[forms[k]] = outputs[2 * k] + (written ? outputs[2 * k + 1] : "");
      }
      r.wineFiles[layout] = Joined(LaidOutFiles(prefix));

      LayOut(prefix, layout);
      testsupport::ScopedEnvVar ours("WINEPREFIX", prefix.string());
      auto& profile = platform::IProfile::Native();
      for (size_t k = 0; k < forms.size(); ++k) {
        const StringView file = kPathForms[forms[k]].file;
        const bool ok = profile.WriteString(file, u"Control", u"Update201610/CorporateNo", u"1");
        std::vector<platform::TWriteFailure> failed;
        if (!profile.Commit(failed))
          ADD_FAILURE() << "the commit failed at " << testing::PrintToString(failed);
        // Read back where Windows wrote.
        const bool written = r.wine[forms[k]].starts_with("ok\n");
        r.ours[forms[k]] = (ok ? "ok\n" : "failed\n") + (written ? OurFormDump(file, queries) : "");
      }
      r.ourFiles[layout] = Joined(LaidOutFiles(prefix));
    }
    testsupport::RunCommand(inPrefix + " stop", out);
    return r;
  }();
  return runs;
}

class ProfileParityPaths : public ProfileParity {};

TEST_F(ProfileParityPaths, EveryFormWritesAndReadsBackAlike) {
  const PathRuns& runs = RunPaths(root_);
  for (size_t i = 0; i < std::size(kPathForms); ++i) {
    EXPECT_EQ(runs.ours[i], runs.wine[i]) << StringToUtf8(kPathForms[i].file);
  }
}

TEST_F(ProfileParityPaths, EveryLayoutHoldsTheSameFilesAfterwards) {
  const PathRuns& runs = RunPaths(root_);
  // Windows did write on the file server: the prefix was Wine's.
  EXPECT_NE(runs.wineFiles.at("unc").find("dosdevices/unc/fileserver/share/DB9/DRKANYO.INI\n"),
            std::string::npos);
  for (const std::string layout : kLayouts) {
    EXPECT_EQ(runs.ourFiles.at(layout), runs.wineFiles.at(layout)) << layout;
  }
}

std::string FixtureName(const testing::TestParamInfo<std::string>& info) {
  return info.param;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ProfileParity, testing::ValuesIn(FixtureNames(false)),
                         FixtureName);
INSTANTIATE_TEST_SUITE_P(Fixtures, ProfileParityWrites, testing::ValuesIn(FixtureNames(true)),
                         FixtureName);

}  // namespace

int main(int argc, char** argv) {
  return testsupport::ProbeTestMain(argc, argv, "profile_parity", "profile_probe.exe", gProbe);
}
