// Why a settings file could not be written, in the user's words: the short cause that the error
// box and the run's record give after the write error's message.
#pragma once

#include <cstdint>

#include "base/ssText.h"

// The cause of a Windows error code met by a write: denied, full, in use, not found, write
// protected, the network, or "エラー <code>" for any other; empty for 0, when nothing says why.
String WriteErrorCause(uint32_t Code);

// The profile layer's write error "%s に書き込めません" with the file, followed by its cause in
// parentheses when one is known: "C:\QOR\DB001\DRKANYO.INI に書き込めません (容量不足)".
String WriteErrorMessage(StringView File, uint32_t Code);
