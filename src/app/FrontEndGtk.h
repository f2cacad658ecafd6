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

  explicit TFrontEndGtk(String Title);

  void ShowMessage(StringView Text) override;
  void ShowErrorBox(StringView Text) override;
  void CloseMainForm() override;

  // Shows the window and runs the main loop until the window closes.
  void Run(TForm1& Form);

 private:
  void ShowBox(StringView Text, int MessageType);
  void Click();
  static void PassTimeAnswering(std::chrono::milliseconds Time);

  String FTitle;
  TForm1* FForm = nullptr;
  GtkWidget* FWindow = nullptr;
  bool FCloseRequested = false;
  bool FRunning = false;  // a click's run goes on
};
