// Code page 932 (Japanese Shift-JIS as Windows defines it), the ANSI code page of the Japanese
// Windows environments this tool repairs, converted with Windows' own tables: Cp932Tables.inc is
// recorded from the Windows conversion, extensions and all (the vendor characters, the private-use
// single bytes), where the C library's Shift-JIS tables differ in dozens of places.
#pragma once

#include "platform/CodePage.h"

namespace platform {

// The conversions of code page 932; one object, shared by every thread (it holds no state).
ICodePage& CodePage932();

}  // namespace platform
