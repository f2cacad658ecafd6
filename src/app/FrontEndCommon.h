// What the front ends share: the application's title, the display form of a text, and creating
// the main window and running it.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "Unit1.h"
#include "base/ssText.h"
#include "platform/FrontEnd.h"
#include "platform/Seam.h"
#include "vcl/Forms.h"

// The application's title, which the tool never sets: as the framework's default, the executable's
// file name without its extension ("C:\Tools\DR4Recovery.exe" -> "DR4Recovery").
inline String ApplicationTitleFromPath(StringView Path) {
  const size_t slash = Path.find_last_of(u"\\/");
  StringView name = slash == StringView::npos ? Path : Path.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot != StringView::npos) name = name.substr(0, dot);
  return String(name);
}

// A message's text as UTF-8 with line feeds only: the boxes' texts break lines with CR LF, which
// terminals and GTK labels show as LF.
inline std::string DisplayUtf8(StringView Text) {
  String lines;
  lines.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') continue;
    lines.push_back(Text[i]);
  }
  return StringToUtf8(lines);
}

// Sees the main window once it is created, before it is shown.
using TPrepareForm = std::function<void(TForm1&)>;

// Installs the front end, creates the main window and runs it until it closes; the program's exit
// code. An error while the window is created ends the program with the error box and no window.
template <class FrontEndType, class... RunArgTypes>
int RunMainForm(FrontEndType& FrontEnd, const TPrepareForm& Prepare, RunArgTypes&&... RunArgs) {
  platform::ScopedService<platform::IFrontEnd> installed(FrontEnd);
  std::unique_ptr<TForm1> form;
  Application::HandleEvent([&] { form = std::make_unique<TForm1>(nullptr); });
  if (!form) return 1;
  if (Prepare) Prepare(*form);
  if constexpr (std::is_void_v<decltype(FrontEnd.Run(*form,
                                                     std::forward<RunArgTypes>(RunArgs)...))>) {
    FrontEnd.Run(*form, std::forward<RunArgTypes>(RunArgs)...);
    return 0;
  } else {
    return FrontEnd.Run(*form, std::forward<RunArgTypes>(RunArgs)...);
  }
}
