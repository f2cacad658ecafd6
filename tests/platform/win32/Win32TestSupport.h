// Helpers of the Windows backend tests: texts of wide strings, a temporary folder named both
// ways, and a window that counts the messages it was given.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "base/ssText.h"
#include "support/ScopedEnvVar.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace win32test {

namespace fs = std::filesystem;
using testsupport::ScopedCopy;
using testsupport::StandInFolderLibrary;
using ScopedVariable = testsupport::ScopedEnvVar;

inline String ToText(const std::wstring& wide) {
  return String(wide.begin(), wide.end());
}

inline fs::path ExePath() {
  return testsupport::ProgramPath();
}

// A fresh folder of the test's own, and its name as the Windows API takes it.
class TempFolder {
 public:
  const fs::path& Path() const { return dir_.Path(); }
  String Text() const { return ToText(Path().wstring()); }

 private:
  testsupport::TempDir dir_{"dr4env"};
};

// A message-only window of the calling thread: what a wait on that thread lets through to the
// thread's windows.
class AnsweringWindow {
 public:
  AnsweringWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Count;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"DR4AnsweringWindow";
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, windowClass.hInstance, nullptr);
    Answered() = 0;
  }
  ~AnsweringWindow() {
    if (window_) DestroyWindow(window_);
  }
  AnsweringWindow(const AnsweringWindow&) = delete;
  AnsweringWindow& operator=(const AnsweringWindow&) = delete;

  bool Valid() const { return window_ != nullptr; }
  // Leaves a message for the window, to be handled when the thread next looks at its messages.
  bool Post() const { return PostMessageW(window_, WM_APP, 0, 0) != FALSE; }
  // The messages handled so far.
  static std::atomic<int>& Answered() {
    static std::atomic<int> answered{0};
    return answered;
  }

 private:
  static LRESULT CALLBACK Count(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_APP) ++Answered();
    return DefWindowProcW(window, message, w, l);
  }

  HWND window_ = nullptr;
};

}  // namespace win32test
