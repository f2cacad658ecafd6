// The GTK front end is a module of its own, loaded only when there is a display to show it on: a
// run on a terminal never pays for loading and linking the toolkit.
#pragma once

#include <optional>

#include "FrontEndCommon.h"
#include "base/ssText.h"

// Runs the tool in the GTK window when a display is named and opens; its exit code, or none when
// the window cannot be shown (no display, the module missing), so the caller falls back to text.
std::optional<int> RunGtkFrontEnd(int& argc, char**& argv, const String& Title,
                                  const TPrepareForm& Prepare);

// Shows an error box with `Text` in the GTK toolkit, without the main window, when a display is
// named and opens; false when it cannot be shown.
bool ShowGtkErrorBox(int& argc, char**& argv, const String& Title, StringView Text);

// The module's entry points. Opens the display and shows an error box: 1, or 0 when no display
// opens.
extern "C" int DR4ShowGtkErrorBox(int* argc, char*** argv, const char16_t* Title,
                                  size_t TitleLength, const char16_t* Text, size_t TextLength);
// Opens the display and runs the window: its exit code, or -1 when no display opens.
extern "C" int DR4RunGtkFrontEnd(int* argc, char*** argv, const char16_t* Title, size_t TitleLength,
                                 const TPrepareForm* Prepare);
