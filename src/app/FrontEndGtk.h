// The GTK 3 front end: the main window built from TForm1's measures, the message boxes as modal
// GTK message dialogs.
#pragma once

#include <chrono>

#include "base/ssText.h"
#include "platform/FrontEnd.h"

class TForm1;
typedef struct _GtkWidget GtkWidget;

class TFrontEndGtk final : public platform::IFrontEnd {
 public:
  // Opens the display; false when there is none to open.
  static bool Open(int& argc, char**& argv);

  explicit TFrontEndGtk(String title);

  void ShowMessage(StringView text) override;
  void ShowErrorBox(StringView text) override;
  void CloseMainForm() override;

  // Shows the window and runs the main loop until the window closes.
  void Run(TForm1& form);

 private:
  void ShowBox(StringView text, int messageType);
  void Click();
  static void PassTimeAnswering(std::chrono::milliseconds time);

  String title_;
  TForm1* form_ = nullptr;
  GtkWidget* window_ = nullptr;
  bool closeRequested_ = false;
  bool running_ = false;  // a click's run goes on
};
