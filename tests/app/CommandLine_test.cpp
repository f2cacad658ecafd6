/*
 * Checks ParseCommandLine and the usage text against tables of arguments and phrases. A
 * parameterized test runs each table row through the parser and compares mode, help flag, log file
 * and error. Separate tests check whether an error is meant for the window, that it names the
 * offending argument, and that the usage text covers the switches and exit codes in Japanese and
 * English.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row: the arguments and what the parser must make of them. When wrong is true the other
// expectations are not read, since the test then requires the same idle values for each such row.
struct ParseCase {
  const char* name;
  std::vector<String> args;
  bool help;
  TRunMode mode;
  String log;
  bool wrong;
};

class ParseCommandLineTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, ReadsTheArguments) {
  const ParseCase& c = GetParam();
  const TCommandLine line = ParseCommandLine(c.args);
  if (c.wrong) {
    EXPECT_FALSE(line.Error.empty());
    // Wrong arguments ask for nothing: no run, no log, no usage.
    EXPECT_EQ(line.Mode, TRunMode::Window);
    EXPECT_FALSE(line.Help);
    EXPECT_TRUE(line.LogFile.empty());
    return;
  }
  EXPECT_EQ(line.Error, u"");
  EXPECT_EQ(line.Help, c.help);
  EXPECT_EQ(line.Mode, c.mode);
  EXPECT_EQ(line.LogFile, c.log);
}

constexpr TRunMode W = TRunMode::Window;
constexpr TRunMode Q = TRunMode::Quiet;
constexpr TRunMode C = TRunMode::Check;

// Switches match whole and without regard to case, in the "/" and "--" forms. A log file is the
// next argument or follows ":" or "=" in the same one; only the first "=" splits, so
// "--log=a=b.log" names "a=b.log". A next argument that spells a switch is refused as a file name,
// while "/tmp/quiet" is accepted. The row's name becomes part of the test's name, so it must be
// unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseCommandLineTest,
    testing::Values(
        ParseCase{"None", {}, false, W, u"", false},
        ParseCase{"Quiet", {u"/quiet"}, false, Q, u"", false},
        ParseCase{"QuietLinux", {u"--quiet"}, false, Q, u"", false},
        ParseCase{"QuietUpperCase", {u"/QUIET"}, false, Q, u"", false},
        ParseCase{"Check", {u"/check"}, false, C, u"", false},
        ParseCase{"CheckLinux", {u"--check"}, false, C, u"", false},
        ParseCase{"CheckWithQuiet", {u"/quiet", u"/check"}, false, W, u"", true},
        ParseCase{"CheckWithQuietLinux", {u"--check", u"--QUIET"}, false, W, u"", true},
        ParseCase{"Repeated", {u"/quiet", u"--quiet"}, false, Q, u"", false},
        ParseCase{"Help", {u"/?"}, true, W, u"", false},
        ParseCase{"HelpLinux", {u"--help"}, true, W, u"", false},
        ParseCase{"LogWithQuiet",
                  {u"/quiet", u"/log", u"C:\\Logs\\dr4 修復.log"},
                  false,
                  Q,
                  u"C:\\Logs\\dr4 修復.log",
                  false},
        ParseCase{"LogFirst",
                  {u"--log", u"/var/log/dr4.log", u"--check"},
                  false,
                  C,
                  u"/var/log/dr4.log",
                  false},
        ParseCase{"LogAlone", {u"/log", u"run.log"}, false, W, u"run.log", false},
        ParseCase{"LogColon", {u"/LOG:C:\\a.log", u"/quiet"}, false, Q, u"C:\\a.log", false},
        ParseCase{"LogEquals", {u"--log=a=b.log"}, false, W, u"a=b.log", false},
        ParseCase{"LogNamedLikeNoSwitch", {u"/log", u"/tmp/quiet"}, false, W, u"/tmp/quiet", false},
        ParseCase{"Unknown", {u"/repair"}, false, W, u"", true},
        ParseCase{"UnknownAfterGood", {u"/quiet", u"-q"}, false, W, u"", true},
        ParseCase{"UnknownWithHelp", {u"/?", u"/x"}, false, W, u"", true},
        ParseCase{"EmptyArgument", {u""}, false, W, u"", true},
        ParseCase{"SingleDash", {u"-quiet"}, false, W, u"", true},
        ParseCase{"Prefix", {u"/qui"}, false, W, u"", true},
        ParseCase{"LogWithoutFile", {u"/quiet", u"/log"}, false, W, u"", true},
        ParseCase{"LogFollowedBySwitch", {u"/log", u"/quiet"}, false, W, u"", true},
        ParseCase{"LogEmpty", {u"--log="}, false, W, u"", true},
        ParseCase{"LogEmptyNext", {u"/log", u""}, false, W, u"", true},
        ParseCase{"TwoLogs", {u"/log", u"a.log", u"--log", u"b.log"}, false, W, u"", true}),
    [](const testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.name); });

// Wrong arguments of a start meant for the window are shown where its user looks; those of a
// quiet run or a check go to the script that started it.
TEST(ParseCommandLine, WrongArgumentsWithoutCheckOrQuietAreTheWindowsToShow) {
  // A check or quiet switch counts wherever it stands, before or after the wrong argument, and
  // also when the two clash. The last row has no error at all, so there is nothing for the window
  // to show.
  const struct {
    std::vector<String> args;
    bool forWindow;
  } cases[] = {
      {{u"/frobnicate"}, true},
      {{u"C:\\Users\\yamada\\Desktop\\DRKANYO.INI"}, true},
      {{u"/log"}, true},
      {{u"/QUIET", u"/frobnicate"}, false},
      {{u"/frobnicate", u"--check"}, false},
      {{u"/check", u"/quiet"}, false},
      {{u"/log", u"x.log"}, false},
  };
  for (const auto& c : cases) {
    // The trace prints the first argument, so no row may have an empty args.
    EXPECT_EQ(ParseCommandLine(c.args).ErrorForWindow, c.forWindow) << StringToUtf8(c.args[0]);
  }
}

TEST(ParseCommandLine, AnUnknownArgumentIsNamedInTheError) {
  EXPECT_NE(ParseCommandLine({u"/quiet", u"/frobnicate"}).Error.find(u"/frobnicate"), String::npos);
}

TEST(CommandLineUsage, NamesEverySwitchAndExitCodeInBothLanguages) {
  const String usage = CommandLineUsage;
  for (StringView part : {u"/check", u"/quiet", u"/log", u"/?", u"--check", u"--quiet", u"--log",
                          u"--help", u"使い方", u"Usage", u"終了コード", u"Exit codes"}) {
    EXPECT_NE(usage.find(part), String::npos) << StringToUtf8(part);
  }
  for (char16_t code : {u'0', u'1', u'2', u'3', u'4'}) {
    // The line feed and the blanks pin the digit to the start of its own line, as in "\n  0  "; a
    // digit elsewhere in the text does not match.
    EXPECT_NE(usage.find(String(u"\n  ") + code + u"  "), String::npos);
  }
}

}  // namespace
