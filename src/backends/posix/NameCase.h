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

}  // namespace platform::posix
