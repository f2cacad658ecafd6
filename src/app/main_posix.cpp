// Entry point of the Linux tool: the GTK window when a display opens, else the text front end on
// the terminal. Either works on the Windows environment of the Wine prefix.
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

#include "FrontEndCommon.h"
#include "FrontEndGtk.h"
#include "FrontEndText.h"
#include "Unit1.h"
#include "platform/FrontEnd.h"
#include "platform/Seam.h"

namespace {

// The name the program was started under, as Windows reports its module's file name.
String ProgramPath(const char* argv0) {
  if (argv0 && *argv0) return Utf8ToString(argv0);
  std::error_code error;
  return Utf8ToString(std::filesystem::read_symlink("/proc/self/exe", error).string());
}

// Creates the main window and runs it until it closes. An error while the window is created ends
// the program with the error box and no window.
template <class FrontEnd>
int Run(FrontEnd& frontEnd) {
  platform::ScopedService<platform::IFrontEnd> installed(frontEnd);
  std::unique_ptr<TForm1> form;
  Application::HandleEvent([&] { form = std::make_unique<TForm1>(nullptr); });
  if (!form) return 1;
  frontEnd.Run(*form);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const String title = ApplicationTitleFromPath(ProgramPath(argc > 0 ? argv[0] : nullptr));
  if (TFrontEndGtk::Open(argc, argv)) {
    TFrontEndGtk frontEnd(title);
    return Run(frontEnd);
  }
  TFrontEndText frontEnd(std::cin, std::cout, title);
  return Run(frontEnd);
}
