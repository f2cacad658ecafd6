// The way root may trust: from "/" to a file, every folder and link on it owned by root (or by
// the one other user whose files are at stake) and writable by no one else, the rule OpenSSH and
// sudo apply to the files they trust. Only the users trusted can change such a way, so what it
// leads to stays what was checked, even when it is looked up again by its name.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "posix/UnixFile.h"

namespace platform::posix {

// Who may own the folders of a trusted way: root, and `owner` (root too when none else).
struct TrustedOwners {
  uid_t owner = 0;
  bool Trust(uid_t uid) const { return uid == 0 || uid == owner; }
};

// A folder whose own way was checked when it was opened: a path that begins with `text` is
// walked on from `fd` (the prefix, named through /proc/self/fd).
struct WayAnchor {
  std::string text;
  int fd = -1;
};

struct WayCheck {
  // 0 when every folder and link on the way is trusted (`end` holds what it leads to, or is
  // invalid when a name on it does not exist in a trusted folder); EACCES when the way passes a
  // place that another user may change, which `place` names; else the errno that stopped the
  // walk (ELOOP, ENOTDIR, ...).
  int error = 0;
  std::string place;
  FileDescriptor end;  // O_PATH
  // The way is trusted and ends at a name that is no link, in a folder no one else may write
  // (sticky or not): another name in that folder needs no new walk unless it is a link.
  bool closedFolder = false;
};

// Walks `path` name by name through descriptors, each link followed by its text, and checks
// every step: each folder passed is owned by a trusted user and writable by no one else, or
// sticky (as /tmp) with the next entry owned by a trusted user; a missing name must be one that
// no other user could create. Links on /proc are refused: where they lead is not what they say.
// A relative path starts at the current folder.
WayCheck CheckWay(const std::filesystem::path& path, TrustedOwners trusted,
                  const WayAnchor* anchor = nullptr);

// Whether a file that root would load or trust is owned by a trusted user and writable by no
// one else.
bool IsTrustedFile(const struct stat& st, TrustedOwners trusted);

}  // namespace platform::posix
