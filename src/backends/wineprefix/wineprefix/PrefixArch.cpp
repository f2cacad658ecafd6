/*
 * Asks the current system registry at each call, keeping no answer.
 */
#include "wineprefix/PrefixArch.h"

#include "portable/SystemReg.h"
#include "wineprefix/RegistryFile.h"

namespace platform::posix {

bool PrefixIsWin64() {
  return CurrentSystemReg()->IsWin64();
}

}  // namespace platform::posix
