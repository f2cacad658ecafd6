/*
 * Takes the prefix's bitness from the current SystemReg on every call.
 */
#include "posix/PrefixArch.h"

#include "posix/PrefixRegistry.h"
#include "posix/SystemReg.h"

namespace platform::posix {

bool PrefixIsWin64() {
  return CurrentSystemReg()->IsWin64();
}

}  // namespace platform::posix
