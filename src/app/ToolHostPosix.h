// The tool's host on Linux: the terminal's standard output and error, log files by their Linux
// path, and the window as the entry point opens it.
#pragma once

#include <functional>
#include <vector>

#include "ToolRun.h"

class TToolHostPosix final : public TToolHost {
 public:
  using TWindowRunner = std::function<int(const std::function<void(TForm1&)>&)>;
  explicit TToolHostPosix(TWindowRunner RunWindow) : FRunWindow(std::move(RunWindow)) {}

  void Out(std::string_view Text) override;
  void Err(std::string_view Text) override;
  std::unique_ptr<TRunLog> OpenLog(StringView Path) override;
  // The machine's node name and the effective user's name (its number when it has none).
  String ComputerName() override;
  String UserName() override;
  int RunWindow(const std::function<void(TForm1&)>& Prepare) override {
    return FRunWindow(Prepare);
  }

  // The arguments after the program's name, from the locale's UTF-8.
  static std::vector<String> Arguments(int argc, char** argv);

 private:
  TWindowRunner FRunWindow;
};
