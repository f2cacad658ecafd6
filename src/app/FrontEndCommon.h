// What the front ends derive alike: the application's title and the display form of a text.
#pragma once

#include "common/ssText.h"

// The application's title, which the tool never sets: as the framework's default, the executable's
// file name without its extension ("C:\Tools\DR4Recovery.exe" -> "DR4Recovery").
inline String ApplicationTitleFromPath(StringView path) {
  const size_t slash = path.find_last_of(u"\\/");
  StringView name = slash == StringView::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot != StringView::npos) name = name.substr(0, dot);
  return String(name);
}

// A message's text as UTF-8 with line feeds only: the boxes' texts break lines with CR LF, which
// terminals and GTK labels show as LF.
inline std::string DisplayUtf8(StringView text) {
  String lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    lines.push_back(text[i]);
  }
  return StringToUtf8(lines);
}
