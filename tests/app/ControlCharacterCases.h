// The characters every printed text of the tool shows as blanks, and texts beside them that it
// shows as they are: the cases the record, the text front end and the error lines are held to.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/ssText.h"

// C0 controls and DEL, C1 controls, the line and paragraph separators and the bidirectional
// controls, range by range.
struct CharacterRange {
  char16_t first;
  char16_t last;
};

inline constexpr CharacterRange kBlankedRanges[] = {
    {0x0000, 0x001F},  // C0 controls: tab, line feed, carriage return, escape, ...
    {0x007F, 0x007F},  // DEL
    {0x0080, 0x009F},  // C1 controls: NEL U+0085, CSI U+009B, ...
    {0x061C, 0x061C},  // Arabic letter mark
    {0x200E, 0x200F},  // left-to-right and right-to-left marks
    {0x2028, 0x2029},  // line and paragraph separators
    {0x202A, 0x202E},  // embeddings, pop, overrides
    {0x2066, 0x2069},  // isolates
};

inline std::vector<char16_t> BlankedCharacters() {
  std::vector<char16_t> blanked;
  for (const auto& range : kBlankedRanges) {
    for (char32_t c = range.first; c <= range.last; ++c) blanked.push_back(char16_t(c));
  }
  return blanked;
}

// Shown as they are: the neighbours of each blanked range, Japanese text and a supplementary
// character (a surrogate pair).
inline constexpr const char16_t* kKeptTexts[] = {
    u" ~",           u"\u00A0",       u"\u061B\u061D", u"\u200D\u2010",
    u"\u2027\u202F", u"\u2065\u206A", u"𠮷",           u"経理データ（第１期）",
};

// "U+009B", for the trace of a failing case.
inline std::string CodePoint(char16_t c) {
  char name[8];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}
