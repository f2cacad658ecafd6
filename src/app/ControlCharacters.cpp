/*
 * Blanks control characters in a copy of the text, one code unit for one, so the length never
 * changes.
 */
#include "ControlCharacters.h"

namespace {

bool IsControlCharacter(char16_t C) {
  return C < 0x20 || (C >= 0x7F && C <= 0x9F) || C == 0x061C || C == 0x200E || C == 0x200F ||
         C == 0x2028 || C == 0x2029 || (C >= 0x202A && C <= 0x202E) || (C >= 0x2066 && C <= 0x2069);
}

}  // namespace

String BlankControlCharacters(StringView Text, TLineBreaks LineBreaks) {
  String blanked(Text);
  for (size_t i = 0; i < blanked.size(); ++i) {
    if (LineBreaks == TLineBreaks::KeepCrLf && blanked[i] == u'\r' && i + 1 < blanked.size() &&
        blanked[i + 1] == u'\n') {
      // Steps past the LF as well; a CR or LF outside such a pair becomes a space.
      ++i;
      continue;
    }
    if (IsControlCharacter(blanked[i])) blanked[i] = u' ';
  }
  return blanked;
}
