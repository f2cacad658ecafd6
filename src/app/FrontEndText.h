// The text front end: the main window and its message boxes on a terminal, for machines without a
// display. The window shows its title, its label and "[実行]"; Enter presses the button. A message
// box prints its text and "[OK]" and waits for Enter. End of input closes the window. Control
// characters print as blanks (ControlCharacters.h); a box keeps the line breaks of its text.
#pragma once

#include <iosfwd>

#include "base/ssText.h"
#include "platform/FrontEnd.h"

class TForm1;

class TFrontEndText final : public platform::IFrontEnd {
 public:
  TFrontEndText(std::istream& In, std::ostream& Out, String Title);

  void ShowMessage(StringView Text) override;
  void ShowErrorBox(StringView Text) override;
  void CloseMainForm() override;

  // Shows the window and presses its button on every Enter until the window closes.
  void Run(TForm1& Form);

 private:
  void ShowBox(std::string_view Marker, StringView Text);
  // Waits for Enter; false at the end of the input.
  bool WaitForEnter();

  std::istream& FIn;
  std::ostream& FOut;
  String FTitle;
  bool FClosed = false;
};
