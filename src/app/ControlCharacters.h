// Text from files, the registry and the command line reaches terminals, logs and message boxes.
// Characters in it that steer a terminal or the reading order, instead of showing, are blanked.
#pragma once

#include "base/ssText.h"

enum class TLineBreaks {
  Blank,    // a single line: every line break is blanked too
  KeepCrLf  // a message of several lines: its CR LF pairs (how the tool breaks its messages) stay
};

// Replaces each control character with one space, so that columns keep their places: C0 controls
// and DEL, C1 controls (U+0080 to U+009F, NEL among them), the line and paragraph separators
// U+2028 and U+2029, and the bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069). Every other code unit stays; surrogate pairs are never touched.
String BlankControlCharacters(StringView Text, TLineBreaks LineBreaks = TLineBreaks::Blank);
