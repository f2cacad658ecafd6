// The tool's command line: Windows-style switches, with the Linux spellings as aliases, the same
// on every platform.
//
//   (none)                     the window, as the tool has always been
//   /check     --check         finds the product and records what a run would change; no window,
//                              nothing written
//   /quiet     --quiet         the run without window or message boxes, as if Execute and every
//                              OK were pressed
//   /log FILE  --log FILE      appends the run's record to FILE (also /log:FILE, --log=FILE)
//   /?         --help          the usage
//
// Switches compare without regard to the case of ASCII letters.
#pragma once

#include <vector>

#include "RunRecord.h"
#include "base/ssText.h"

struct TCommandLine {
  bool Help = false;
  TRunMode Mode = TRunMode::Window;
  String LogFile;  // empty: no log
  // Why the arguments are wrong; empty when they are right. Nothing is done on wrong arguments.
  String Error;
  // Wrong arguments that name neither /check nor /quiet: a start meant for the window (a
  // shortcut with a stray word, a file dropped on the program), whose user may have no console.
  bool ErrorForWindow = false;
  bool operator==(const TCommandLine&) const = default;
};

// The arguments after the program's name.
TCommandLine ParseCommandLine(const std::vector<String>& Args);

// The usage, in Japanese and English, with the exit codes.
extern const char16_t CommandLineUsage[];
