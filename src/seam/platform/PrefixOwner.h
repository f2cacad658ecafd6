// Whose rights the Linux tool acts with on its Wine prefix: its owner's. Wine runs a program only
// in a prefix its user owns; the tool does the same, except that root, fixing every user's prefix,
// takes the owner's identity in a process of its own, detached from root's terminal, before it
// reads anything of the prefix, so that nothing the owner made can lead root to write where the
// owner could not, or run the owner's code with root's rights, terminal or log. Root stays root
// only on a prefix whose way no other user can change. The Windows build has no prefix.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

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
  UntrustedWay,    // root, and the way to the prefix passes a folder or link that another user
                   // may change (Reason names it)
};

struct TPrefixOwner {
  TPrefixAccess Access = TPrefixAccess::Own;
  String Prefix;     // the prefix folder ($WINEPREFIX, else ~/.wine)
  uint32_t Uid = 0;  // the folder's owner
  String User;       // the owner's user name; empty when it has no user entry
  String Reason;     // why the folder cannot be used (NoPrefix, UntrustedWay)
  // The prefix folder, opened once when it may be used (Own, TakeOwner); see UsePrefixFound.
  std::shared_ptr<const void> Opened;
};

// Opens the prefix folder (through links, as Wine does) and decides; changes nothing.
TPrefixOwner FindPrefixOwner();

// Makes the prefix folder opened by FindPrefixOwner the one every later look-up starts at: the
// path it was found by, changed afterwards, changes nothing.
void UsePrefixFound(const TPrefixOwner& owner);

// For an owner found with TakeOwner: takes that user's supplementary groups, group and user for
// good, checks that no way back to root is left, and gives the process the owner's HOME, USER
// and LOGNAME, its XDG folders unset, and WINEPREFIX naming the prefix found, which a new HOME
// would otherwise move. Empty when done; else the step that failed and why, and the process must
// stop (it may hold part of the new identity).
String TakePrefixOwnersIdentity(const TPrefixOwner& owner);

// A record of the run that the owner's side hands the root side for the log; answers the error
// the root side met writing it (empty when written).
using TRecordWriter = std::function<String(std::string_view record)>;

struct TOwnersSideEnd {
  int ExitCode = 0;
  String
      Failure;  // why the owner's side could not run or did not end on its own; empty when it did
};

// Runs `run` with the owner's rights (`owner` found with TakeOwner) on the owner's side: a child
// process that leaves root's terminal (setsid) (its standard input, output and error
// are pipes that this process relays), keeps no descriptor of root's but the opened prefix,
// has an environment and working folder of the owner's, takes the owner's identity
// (TakePrefixOwnersIdentity; when that fails, `identityFailed` reports why and gives the exit
// code) and calls `run`, whose records for the log come back here to `writeRecord`. A signal
// that would end this process ends the child first. The child's exit code; `failureCode` with
// the reason when it could not be run or was ended by a signal.
TOwnersSideEnd RunOnOwnersSide(const TPrefixOwner& owner,
                               const std::function<int(const TRecordWriter& sendRecord)>& run,
                               const TRecordWriter& writeRecord,
                               const std::function<int(const String& failure)>& identityFailed,
                               int failureCode);

// Whether root may create or write a file of its own (a log) at the Unix path `path`: the way to
// it is one that no other user can change and the file is no link. Always true for anyone else.
bool MayWriteOwnFile(StringView path);

}  // namespace platform
