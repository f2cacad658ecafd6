// Names of files and registry keys compare as Windows compares them: unit by unit, by their upper
// case in the system's own table (UpcaseTable.inc, recorded from Windows). A unit outside the
// table is its own upper case: the dotless ı and the long ſ stay apart from I and S, the micro
// sign from Μ, and no unit ever becomes two.
#pragma once

#include "base/ssText.h"

namespace platform::posix {

char16_t UpcaseForNames(char16_t c);
String UpcaseName(StringView name);
bool SameName(StringView a, StringView b);

// The lower case of a unit in the same table: the unit whose upper case it is, else itself. The
// table pairs each upper case with one lower case, so two units share their lower case exactly
// when they share their upper case.
char16_t LowercaseForNames(char16_t c);
// The order in which the registry keeps the subkeys of a key (and enumerates them): unit by unit
// by their lower case, so '_' comes before the letters and "ÿ" before "Ā"; a name comes before
// the longer names it begins. Negative, zero or positive as a comes before, with or after b;
// zero exactly when SameName holds.
int CompareNames(StringView a, StringView b);

}  // namespace platform::posix
