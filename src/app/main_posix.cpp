// Entry point of the Linux tool: the GTK window when a display opens (its module loaded only
// then), else the text front end on the terminal. Either works on the Windows environment of the
// Wine prefix.
#include <iostream>
#include <optional>

#include "FrontEndCommon.h"
#include "FrontEndLoader.h"
#include "FrontEndText.h"
#include "ToolHostPosix.h"
#include "platform/Library.h"

namespace {

// The name the program was started under, as Windows reports its module's file name.
String ProgramPath(const char* argv0) {
  if (argv0 && *argv0) return Utf8ToString(argv0);
  return platform::ILibrary::Native().ExeFileName();
}

}  // namespace

int main(int argc, char** argv) {
  TToolHostPosix host([&](const TPrepareForm& prepare) {
    const String title = ApplicationTitleFromPath(ProgramPath(argc > 0 ? argv[0] : nullptr));
    if (const std::optional<int> exitCode = RunGtkFrontEnd(argc, argv, title, prepare)) {
      return *exitCode;
    }
    TFrontEndText frontEnd(std::cin, std::cout, title);
    return RunMainForm(frontEnd, prepare);
  });
  return RunTool(TToolHostPosix::Arguments(argc, argv), host);
}
