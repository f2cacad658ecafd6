// The architecture the Wine prefix was made for.
#pragma once

namespace platform::posix {

// The prefix's registry says "#arch=win64": a 32-bit program in it runs on a 64-bit system.
bool PrefixIsWin64();

}  // namespace platform::posix
