#include "ControlCharacters.h"

namespace {

bool IsControlCharacter(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

String BlankControlCharacters(StringView Text, TLineBreaks LineBreaks) {
  String blanked(Text);
  for (size_t i = 0; i < blanked.size(); ++i) {
    if (LineBreaks == TLineBreaks::KeepCrLf && blanked[i] == u'\r' && i + 1 < blanked.size() &&
        blanked[i + 1] == u'\n') {
      ++i;
      continue;
    }
    if (IsControlCharacter(blanked[i])) blanked[i] = u' ';
  }
  return blanked;
}
