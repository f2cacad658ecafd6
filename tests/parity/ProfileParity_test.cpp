// The Linux profile files against the Windows profile functions: every fixture file is read back
// by the Windows probe under Wine and by our implementation, and the two dumps must agree; the
// same writes applied to copies by each side must read back alike, whoever reads them.
//
//   profile_parity PROBE   PROBE: profile_probe.exe of a Windows build (64- or 32-bit)
// Exits with 77 (skipped) when DR4_NO_WINE=1; fails when the probe has not been built.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "parity/ProfileDump.h"
#include "platform/Profile.h"
#include "posix/ProfileDocument.h"
#include "support/RunCommand.h"
#include "support/ScopedEnvVar.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The Windows probe, named on the command line.
fs::path gProbe;
const fs::path kWineRun = DR4_WINE_RUN;
const fs::path kFixtures = DR4_PROFILE_FIXTURES;
constexpr int kSkipped = 77;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The same file as Wine's drive Z: (the Unix root) names it; both sides are given this name.
String WindowsName(const fs::path& path) {
  std::string name = "Z:" + fs::absolute(path).string();
  for (char& c : name) c = c == '/' ? '\\' : c;
  return Utf8ToString(name);
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct ProbeCommand {
  std::string command;  // "dump" or "write"
  fs::path file;
  fs::path extra;  // queries of a dump (none when empty), writes of a write
};

// Runs the commands in one start of the probe under Wine; the output of each, or a failed
// expectation. `restore` puts back what the commands' writes change before each start.
std::vector<std::string> RunProbe(const std::vector<ProbeCommand>& commands,
                                  const std::function<void()>& restore = {}) {
  std::string line = ShellQuote(kWineRun.string()) + " " + ShellQuote(gProbe.string());
  for (const ProbeCommand& c : commands) {
    line += " " + c.command + " " + ShellQuote(StringToUtf8(WindowsName(c.file))) + " " +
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
  explicit OurReader(fs::path file) : unix_(std::move(file)), windows_(WindowsName(unix_)) {}

  std::vector<String> Sections() override {
    return platform::IProfile::Native().SectionNames(windows_);
  }
  std::vector<String> Keys(StringView section) override {
    return platform::posix::ProfileDocument::Parse(ReadBytes(unix_)).KeyNames(section);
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
                           profiledump::ParseQueries(queries.empty() ? "" : ReadBytes(queries)));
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
  const std::string bytes = ReadBytes(ini);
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
      commands.push_back({"dump",
                          AsWindowsReadsItAlike(kFixtures / (name + ".ini"), root / "completed"),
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
      for (const auto& write : profiledump::ParseWrites(ReadBytes(writes))) {
        const bool ok = platform::IProfile::Native().WriteString(
            WindowsName(ours(name)), write.section, write.key, write.value);
        run.ourResults += ok ? "ok\n" : "failed\n";
      }
      if (String failed; !platform::IProfile::Native().Commit(failed)) {
        run.commitFailure = "the commit failed at " + StringToUtf8(failed);
      }
      commands.push_back({"write", theirs(name), writes});
      commands.push_back({"dump", theirs(name), queries});
      commands.push_back({"dump", ours(name), queries});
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

std::string FixtureName(const testing::TestParamInfo<std::string>& info) {
  return info.param;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ProfileParity, testing::ValuesIn(FixtureNames(false)),
                         FixtureName);
INSTANTIATE_TEST_SUITE_P(Fixtures, ProfileParityWrites, testing::ValuesIn(FixtureNames(true)),
                         FixtureName);

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: profile_parity PROBE (profile_probe.exe of a Windows build)\n");
    return 2;
  }
  gProbe = argv[1];
  if (const char* noWine = std::getenv("DR4_NO_WINE"); noWine && std::string(noWine) == "1") {
    std::printf("profile parity skipped: DR4_NO_WINE=1\n");
    return kSkipped;
  }
  if (!fs::exists(gProbe)) {
    std::fprintf(stderr,
                 "profile parity: the Windows probe %s is missing. Build its preset first "
                 "(cmake --build --preset win64 or win32), or set DR4_NO_WINE=1 to skip this "
                 "test.\n",
                 gProbe.c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
