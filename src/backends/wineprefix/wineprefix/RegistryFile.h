// The prefix's registry files (Wine's text form of its hives), read into SystemReg.
#pragma once

#include <memory>

#include "portable/SystemReg.h"
#include "wineprefix/WinePrefix.h"

namespace platform::posix {

// A registry file of the prefix (system.reg, user.reg); an empty registry when there is none. One
// that cannot be read (no permission, an I/O error, a FIFO, larger than any real prefix's) raises
// EInOutError naming it: an unreadable registry must not read as one without the product.
SystemReg LoadSystemReg(const PrefixFile& file);

// The prefix's system.reg as it is now, parsed again only when it changed. An unreadable file
// raises EInOutError naming it.
std::shared_ptr<const SystemReg> CurrentSystemReg();

}  // namespace platform::posix
