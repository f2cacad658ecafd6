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
  TFrontEndWin32(HINSTANCE Instance, String Title)
      : FInstance(Instance), FTitle(std::move(Title)) {}
  ~TFrontEndWin32() override;
  TFrontEndWin32(const TFrontEndWin32&) = delete;
  TFrontEndWin32& operator=(const TFrontEndWin32&) = delete;

  void ShowMessage(StringView Text) override;
  void ShowErrorBox(StringView Text) override;
  void CloseMainForm() override;

  // Shows the main window and runs the message loop until it closes; the program's exit code.
  int Run(TForm1& Form, int ShowCommand);

 private:
  void ShowBox(StringView Text, UINT Type);
  bool CreateMainWindow();
  HWND CreateControl(const wchar_t* ClassName, const TControlSpec& Layout, DWORD Style, int Id);
  void FitToText(HWND Control, const TControlSpec& Layout);
  int Scale(int Pixels) const { return MulDiv(Pixels, FDpi, 96); }
  LRESULT HandleMessage(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
  static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);

  HINSTANCE FInstance;
  String FTitle;
  TForm1* FForm = nullptr;
  bool FRunning = false;        // a click's run goes on
  bool FCloseDeferred = false;  // a close was asked for while it did
  HWND FWindow = nullptr;
  HWND FButton = nullptr;
  HFONT FFont = nullptr;
  int FDpi = 96;
};
