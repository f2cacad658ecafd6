// Entry point of the Windows tool: the native window and its message loop.
#include <windows.h>

#include <commctrl.h>

#include "FrontEndCommon.h"
#include "FrontEndWin32.h"
#include "ToolHostWin32.h"
#include "platform/Library.h"

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int ShowCommand) {
  // Before anything is loaded: a library planted in the folder the user starts the tool from
  // must never be picked up by a plain-name load.
  platform::HardenLibrarySearch();
  // The version 6 common controls of the manifest draw the button with visual styles.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  const String title = ApplicationTitleFromPath(platform::ILibrary::Native().ExeFileName());
  TToolHostWin32 host(title, [&](const TPrepareForm& Prepare) {
    TFrontEndWin32 frontEnd(Instance, title);
    return RunMainForm(frontEnd, Prepare, ShowCommand);
  });
  return RunTool(TToolHostWin32::Arguments(), host);
}
