// The tool's host on Linux: the terminal's standard output and error, log files by their Linux
// path, and the window as the entry point opens it.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "ToolRun.h"
#include "platform/PrefixOwner.h"

class TToolHostPosix final : public TToolHost {
 public:
  using TWindowRunner = std::function<int(const std::function<void(TForm1&)>&)>;
  // Shows an error in a box where the user sees it; false when it cannot.
  using TErrorBox = std::function<bool(std::string_view)>;
  explicit TToolHostPosix(TWindowRunner RunWindow, TErrorBox ErrorBox = {})
      : FRunWindow(std::move(RunWindow)), FErrorBox(std::move(ErrorBox)) {}

  void Out(std::string_view Text) override;
  void Err(std::string_view Text) override;
  // On standard error, and in an error box unless that is a terminal: a start from a desktop's
  // launcher has no terminal to show it.
  void WindowError(std::string_view Text) override;
  // The log opened ahead for `Path`, if any (handed out once), else a new one.
  std::unique_ptr<TRunLog> OpenLog(StringView Path) override;
  // The machine's node name and the effective user's name (its number when it has none).
  String ComputerName() override;
  String UserName() override;
  // Opens the log now, with the rights the tool has now, for OpenLog to hand out later (or to
  // raise then what kept it from opening).
  void OpenLogAhead(StringView Path);
  // On the owner's side of a run: the log opened ahead is handed out as one whose records go
  // through `Send` to root's side, which holds the log.
  void SendLogThrough(platform::TRecordWriter Send);
  // In root's side: writes a record the owner's side sent to the log opened ahead; the error met,
  // empty when written.
  String WriteToLogAhead(std::string_view Record);
  int RunWindow(const std::function<void(TForm1&)>& Prepare) override {
    return FRunWindow(Prepare);
  }

  // The arguments after the program's name, from the locale's UTF-8.
  static std::vector<String> Arguments(int argc, char** argv);

 private:
  TWindowRunner FRunWindow;
  TErrorBox FErrorBox;
  String FAheadPath;
  std::unique_ptr<TRunLog> FAheadLog;
  std::exception_ptr FAheadError;
};
