// Whose rights the Linux tool acts with on its Wine prefix: its owner's. Wine runs a program only
// in a prefix its user owns; the tool does the same, except that root, fixing every user's prefix,
// takes the owner's identity before it reads anything of the prefix, so that a link the owner
// made can never lead root to write where the owner could not. The Windows build has no prefix.
#pragma once

#include <cstdint>

#include "base/ssText.h"

namespace platform {

// What the process may do on the prefix.
enum class TPrefixAccess {
  Own,             // its own prefix, or (not root) none there: the tool runs as it always has
  TakeOwner,       // root on another user's prefix: it takes that user's identity first
  NotOwner,        // not root, on another user's prefix: refused, as Wine refuses it
  NoPrefix,        // root, and no prefix folder there
  OthersMayWrite,  // root's prefix, but other users may write into its folder
  UnknownOwner,    // root on a prefix whose owner has no user entry
};

struct TPrefixOwner {
  TPrefixAccess Access = TPrefixAccess::Own;
  String Prefix;     // the prefix folder ($WINEPREFIX, else ~/.wine)
  uint32_t Uid = 0;  // the folder's owner
  String User;       // the owner's user name; empty when it has no user entry
  String Reason;     // why the folder cannot be used (NoPrefix), as the system says it
};

// Looks at the prefix folder (through links, as Wine does) and decides; changes nothing.
TPrefixOwner FindPrefixOwner();

// For an owner found with TakeOwner: takes that user's supplementary groups, group and user for
// good, checks that no way back to root is left, and gives the process the owner's HOME, USER
// and LOGNAME, its XDG folders unset, and WINEPREFIX naming the prefix found, which a new HOME
// would otherwise move. Empty when done; else the step that failed and why, and the process must
// stop (it may hold part of the new identity).
String TakePrefixOwnersIdentity(const TPrefixOwner& Owner);

}  // namespace platform
