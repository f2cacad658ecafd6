// The window framework's form and application services, toolkit-neutral.
#pragma once

#include <functional>

#include "base/ssExcept.h"
#include "vcl/Classes.h"

// Where a control sits, in pixels at 96 dots per inch, and its text.
struct TControlSpec {
  int Left;
  int Top;
  int Width;
  int Height;
  const char16_t* Caption;
};

class TForm : public TComponent {
 public:
  using TComponent::TComponent;
  // Asks the front end to close the window.
  void Close();
};

// The plain message box of the framework.
void ShowMessage(StringView Text);

namespace Application {

// The error box's text: the message with a full stop appended when the code of its last
// character is above U+002E.
String ErrorBoxText(StringView Message);
// Shows an unhandled error in the error box.
void ShowException(const Exception& E);
// Runs an event handler; an error it raises is shown in the error box and goes no further.
void HandleEvent(const std::function<void()>& Handler);

}  // namespace Application
