// The way root may trust: from "/" to a file, every folder and link on it owned by root (or by
// the one other user whose files are at stake) and writable by no one else, the rule OpenSSH and
// sudo apply to the files they trust. Only the users trusted can change such a way, so what it
// leads to stays what was checked, even when it is looked up again by its name.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "unixio/UnixFile.h"

namespace platform::posix {

// Who may own the folders of a trusted way: root, and `owner` (root too when none else).
struct TrustedOwners {
  uid_t owner = 0;
  bool Trust(uid_t uid) const { return uid == 0 || uid == owner; }
};

// A folder whose own way was checked when it was opened: a path that begins with `text` is
// walked on from `folder`, whose status was `status` then. Only the users trusted can change such
// a folder, so neither is looked at again; walks share the descriptor.
struct WayAnchor {
  std::string text;
  std::shared_ptr<const FileDescriptor> folder;
  struct stat status {};

  // The folder `fd` has open as the end of `text`, its status taken now; none when it cannot be.
  static std::optional<WayAnchor> Of(std::string text, FileDescriptor fd);
};

// Folders that checked walks passed, by the text of the way to them: only the users trusted can
// change such a way, so a later walk of a path that begins with one starts there. A run walks
// thousands of files in one folder; each walk then checks the last two names only.
class WayAnchors {
 public:
  static constexpr size_t kMost = 16;

  // The folder of the longest text that begins `path`.
  std::optional<WayAnchor> Deepest(const std::string& path) const;
  bool Knows(const std::string& text) const;
  // Keeps `anchor`; the oldest kept goes when there are kMost.
  void Add(WayAnchor anchor);
  // Adds those kept here that `into` does not know.
  void MoveTo(WayAnchors& into);

 private:
  std::vector<WayAnchor> kept_;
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
// A relative path starts at the current folder; a path that begins with `anchor`'s text starts
// at its folder. The folders the path's own names lead to, but the last two, go to `learned`.
WayCheck CheckWay(const std::filesystem::path& path, TrustedOwners trusted,
                  std::optional<WayAnchor> anchor = std::nullopt, WayAnchors* learned = nullptr);

// Whether a file that root would load or trust is owned by a trusted user and writable by no
// one else.
bool IsTrustedFile(const struct stat& st, TrustedOwners trusted);

}  // namespace platform::posix
