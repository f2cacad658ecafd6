/*
 * Turns the argument list into a TCommandLine in one left-to-right pass, in which the first wrong
 * argument ends the pass and its message becomes the result. ParseCommandLine runs that pass, then
 * scans the raw arguments again to decide whether an error is meant for the window. The switch
 * lists serve the pass, the test for a forgotten file name and that second scan, so a spelling
 * added to a list counts in all three.
 */
#include "CommandLine.h"

#include <algorithm>
#include <initializer_list>

const char16_t CommandLineUsage[] =
    u"使い方 / Usage:\n"
    u"  DR4Recovery                      ウィンドウを開きます。\n"
    u"                                   Opens the window.\n"
    u"  DR4Recovery /check [/log FILE]   変更せずに、修復が必要なデータベースを調べます。\n"
    u"                                   Checks which databases need the repair; changes nothing.\n"
    u"  DR4Recovery /quiet [/log FILE]   ウィンドウもメッセージも出さずに修復します。\n"
    u"                                   Repairs without window or messages.\n"
    u"  DR4Recovery /?                   この説明を表示します。 / Shows this text.\n"
    u"\n"
    u"  /log FILE   結果を FILE に追記します (UTF-8)。指定がなければ標準出力に出します。\n"
    u"              Appends the record to FILE (UTF-8); without it the record goes to standard "
    u"output.\n"
    u"  Linux: --check, --quiet, --log FILE, --help\n"
    u"\n"
    u"終了コード / Exit codes:\n"
    u"  0  修復しました、または修復は不要です / repaired, or nothing to do\n"
    u"  1  ＤＲ４がインストールされていません / the product is not installed\n"
    u"  2  引数が正しくありません / bad arguments\n"
    u"  3  エラーで中断しました / the run stopped on an error\n"
    u"  4  修復が必要なデータベースがあります (/check) / a database needs the repair (/check)\n";

namespace {

bool IsSwitch(StringView Arg, std::initializer_list<StringView> Spellings) {
  for (StringView spelling : Spellings) {
    if (SameTextAscii(Arg, spelling)) return true;
  }
  return false;
}

constexpr std::initializer_list<StringView> CheckSwitch = {u"/check", u"--check"};
constexpr std::initializer_list<StringView> QuietSwitch = {u"/quiet", u"--quiet"};
constexpr std::initializer_list<StringView> HelpSwitch = {u"/?", u"--help"};
constexpr std::initializer_list<StringView> LogSwitch = {u"/log", u"--log"};

bool IsAnySwitch(StringView Arg) {
  return IsSwitch(Arg, CheckSwitch) || IsSwitch(Arg, QuietSwitch) || IsSwitch(Arg, HelpSwitch) ||
         IsSwitch(Arg, LogSwitch);
}

// The value of a "/log:FILE" or "--log=FILE" argument; false when the argument has no such form.
bool InlineLogValue(StringView Arg, String& Value) {
  // A bare "/log:" still matches and gives an empty Value, which ParseArguments then refuses as an
  // empty file name.
  for (StringView prefix : {StringView(u"/log:"), StringView(u"--log=")}) {
    if (Arg.size() >= prefix.size() && SameTextAscii(Arg.substr(0, prefix.size()), prefix)) {
      Value = String(Arg.substr(prefix.size()));
      return true;
    }
  }
  return false;
}

// Starts from a fresh TCommandLine, so whatever was read before the error, Help included, is
// dropped. Arg is given twice because the message about a missing file name has two %s; the others
// have one.
TCommandLine Wrong(StringView Why, StringView Arg) {
  TCommandLine wrong;
  wrong.Error = Format(Why, {Arg, Arg});
  return wrong;
}

TCommandLine ParseArguments(const std::vector<String>& Args) {
  TCommandLine line;
  bool check = false;
  bool quiet = false;
  bool logGiven = false;
  for (size_t i = 0; i < Args.size(); ++i) {
    const String& arg = Args[i];
    String logFile;
    if (IsSwitch(arg, CheckSwitch)) {
      check = true;
    } else if (IsSwitch(arg, QuietSwitch)) {
      quiet = true;
    } else if (IsSwitch(arg, HelpSwitch)) {
      line.Help = true;
    } else if (IsSwitch(arg, LogSwitch) || InlineLogValue(arg, logFile)) {
      if (IsSwitch(arg, LogSwitch)) {
        // "/log /quiet" is a forgotten file name, not a log named "/quiet".
        if (i + 1 == Args.size() || IsAnySwitch(Args[i + 1])) {
          return Wrong(u"%s の後にファイル名がありません (%s needs a file name)", arg);
        }
        // Steps over the file name so that the loop does not read it as an argument; the test
        // above ensures it exists.
        logFile = Args[++i];
      }
      // Both forms come through here, so "/log a.txt /log:b.txt" is refused at its second
      // argument.
      if (logGiven)
        return Wrong(u"ログファイルは一つだけ指定できます (only one log file: %s)", arg);
      if (logFile.empty()) return Wrong(u"ログファイル名が空です (empty log file name: %s)", arg);
      logGiven = true;
      line.LogFile = logFile;
    } else {
      return Wrong(u"不明な引数です: %s (unknown argument)", arg);
    }
  }
  // A check changes nothing and a quiet run changes what it must: asking for both is asking for
  // one of them by mistake.
  if (check && quiet) {
    TCommandLine wrong;
    wrong.Error = u"/check と /quiet は同時に指定できません (/check and /quiet exclude each other)";
    return wrong;
  }
  line.Mode = check ? TRunMode::Check : quiet ? TRunMode::Quiet : TRunMode::Window;
  return line;
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<String>& Args) {
  TCommandLine line = ParseArguments(Args);
  // Scans Args because an error result no longer holds the mode. A lone "stray" gives true; "stray
  // /quiet" gives false, although the parse stopped before it reached /quiet.
  line.ErrorForWindow =
      !line.Error.empty() && std::none_of(Args.begin(), Args.end(), [](const String& Arg) {
        return IsSwitch(Arg, CheckSwitch) || IsSwitch(Arg, QuietSwitch);
      });
  return line;
}
