// The tool's host on Windows, a windowed program: text goes to the files or pipes the parent gave
// as standard output and error, else to the parent's console when there is one, else nowhere;
// log files by their Windows path.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "ToolRun.h"

class TToolHostWin32 final : public TToolHost {
 public:
  using TWindowRunner = std::function<int(const std::function<void(TForm1&)>&)>;
  TToolHostWin32(String Title, TWindowRunner RunWindow)
      : FTitle(std::move(Title)), FRunWindow(std::move(RunWindow)) {}
  ~TToolHostWin32() override;
  TToolHostWin32(const TToolHostWin32&) = delete;
  TToolHostWin32& operator=(const TToolHostWin32&) = delete;

  void Out(std::string_view Text) override { Write(STD_OUTPUT_HANDLE, Text); }
  void Err(std::string_view Text) override { Write(STD_ERROR_HANDLE, Text); }
  // On the console when there is one, else in an error box.
  void WindowError(std::string_view Text) override;
  std::unique_ptr<TRunLog> OpenLog(StringView Path) override;
  // The computer's NetBIOS name and the user's logon name.
  String ComputerName() override;
  String UserName() override;
  int RunWindow(const std::function<void(TForm1&)>& Prepare) override {
    return FRunWindow(Prepare);
  }

  // The arguments after the program's name, split as Windows splits a command line.
  static std::vector<String> Arguments();

 private:
  // The parent's console, attached on first use; null when there is none.
  HANDLE ParentConsole();
  // False when the text reached nobody.
  bool Write(DWORD Which, std::string_view Text);
  static bool WriteTo(HANDLE Target, std::string_view Text);

  String FTitle;
  TWindowRunner FRunWindow;
  bool FAttached = false;
  HANDLE FConsole = nullptr;
};
