// The tool from its command line to its exit code: the window, a quiet run or a check, each with
// its record going to a log or to standard output. The entry points supply what only the platform
// can: the terminal or console, the log file and the window.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "base/ssText.h"

class TForm1;

// A log file opened for appending.
class TRunLog {
 public:
  virtual ~TRunLog() = default;
  // Appends UTF-8 text lines ending in "\n", all of them or none, never interleaved with what
  // another process appends at the same time (one run's record is one call); raises Exception
  // with the reason when it cannot.
  virtual void Append(std::string_view Text) = 0;
};

class TToolHost {
 public:
  virtual ~TToolHost() = default;
  // Standard output and standard error, where the program has them; UTF-8 text.
  virtual void Out(std::string_view Text) = 0;
  virtual void Err(std::string_view Text) = 0;
  // An error that keeps the window from opening, for a user who may have no console: the
  // platform shows it where the user sees it.
  virtual void WindowError(std::string_view Text) { Err(Text); }
  // Opens (creating it if missing) the log for appending; raises Exception with the reason when
  // it cannot be opened for writing.
  virtual std::unique_ptr<TRunLog> OpenLog(StringView Path) = 0;
  // Runs the window as the tool always has, after `Prepare` has seen the new main window; the
  // window's exit code.
  virtual int RunWindow(const std::function<void(TForm1&)>& Prepare) = 0;
  // The time stamp of a log entry.
  virtual std::string Now();
  // The computer's and the user's names, by which the lines of a shared log tell runs apart.
  virtual String ComputerName() = 0;
  virtual String UserName() = 0;
};

// The arguments after the program's name; the exit code (see TExitCode).
int RunTool(const std::vector<String>& Args, TToolHost& Host);

// A line of the tool's own on standard error: a message naming paths and arguments as they were
// given, its control characters blanked so that it stays one line and steers no terminal.
std::string ErrorLine(std::string_view Message);
