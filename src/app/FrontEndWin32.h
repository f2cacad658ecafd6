// The Windows front end: the native main window built from TForm1's measures, the message boxes
// through MessageBoxW, and the message loop.
#pragma once

#include <windows.h>

#include "base/ssText.h"
#include "platform/FrontEnd.h"
#include "vcl/Forms.h"

class TForm1;

class TFrontEndWin32 final : public platform::IFrontEnd {
 public:
  TFrontEndWin32(HINSTANCE instance, String title)
      : instance_(instance), title_(std::move(title)) {}
  ~TFrontEndWin32() override;
  TFrontEndWin32(const TFrontEndWin32&) = delete;
  TFrontEndWin32& operator=(const TFrontEndWin32&) = delete;

  void ShowMessage(StringView text) override;
  void ShowErrorBox(StringView text) override;
  void CloseMainForm() override;

  // Shows the main window and runs the message loop until it closes; the program's exit code.
  int Run(TForm1& form, int showCommand);

 private:
  void ShowBox(StringView text, UINT type);
  bool CreateMainWindow();
  HWND CreateControl(const wchar_t* className, const TControlSpec& layout, DWORD style, int id);
  void FitToText(HWND control, const TControlSpec& layout);
  int Scale(int pixels) const { return MulDiv(pixels, dpi_, 96); }
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HINSTANCE instance_;
  String title_;
  TForm1* form_ = nullptr;
  bool running_ = false;        // a click's run goes on
  bool closeDeferred_ = false;  // a close was asked for while it did
  HWND window_ = nullptr;
  HWND button_ = nullptr;
  HFONT font_ = nullptr;
  int dpi_ = 96;
};
