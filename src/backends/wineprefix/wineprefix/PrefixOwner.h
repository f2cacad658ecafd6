// The prefix owner's rights on Linux: what a process may do on its Wine prefix, and how root
// takes the owner's identity. Every identity call goes through Sys().
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/PrefixOwner.h"

namespace platform::posix {

// The prefix folder as stat() finds it, through links as Wine looks at it.
struct PrefixFolder {
  bool isDirectory = false;
  uid_t owner = 0;
  mode_t mode = 0;
};

// What a process whose effective user is `self` may do on `folder` (none: it cannot be looked
// at). Never UnknownOwner, which asks the user entries.
TPrefixAccess DecideAccess(uid_t self, const std::optional<PrefixFolder>& folder);

// A user entry, as far as taking its identity needs it.
struct UserEntry {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string home;
};

// The user entry of `uid`; none when the user has none (or it cannot be read).
std::optional<UserEntry> FindUser(uid_t uid);

// Takes `user`'s supplementary groups, group and user, in that order, then checks that the
// real, effective and saved ids are all the user's and that neither setuid(0) nor a capability
// can bring root back. Empty when done; else the step that failed and why ("setgid: ...").
std::string TakeIdentity(const UserEntry& user);

}  // namespace platform::posix
