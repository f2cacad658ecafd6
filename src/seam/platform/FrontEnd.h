// What a front end (Win32 window, GTK window, text terminal) provides to the framework: the
// message boxes and closing the main window.
#pragma once

#include "base/ssText.h"

namespace platform {

class IFrontEnd {
 public:
  virtual ~IFrontEnd() = default;
  // A plain modal message box: the text, one OK button, no icon, the application's title as
  // caption. Returns when the user has closed it.
  virtual void ShowMessage(StringView text) = 0;
  // The error box: the text, one OK button, the error icon, the application's title as caption.
  virtual void ShowErrorBox(StringView text) = 0;
  // Closes the main window; the program ends when its message loop sees it.
  virtual void CloseMainForm() = 0;

  // Front ends install their own with ScopedService; without one, using the front end is a
  // programming error and raises std::logic_error.
  static IFrontEnd& Native();
};

}  // namespace platform
