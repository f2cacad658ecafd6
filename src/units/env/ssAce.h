// Folder creation and access rights: folders made with their missing parents, and access rights
// for every user of the machine granted through the family's access-rights library "Qor3Acl.DLL".
#pragma once

#include "base/ssExcept.h"
#include "base/ssText.h"

// A broken installation of the access-rights library.
class ErrAce : public Exception {
 public:
  using Exception::Exception;
};

// Grants the family's access rights on Folder. True where there is nothing to grant (not the NT
// family, not an NTFS volume) and when the library grants; false for an empty path and when the
// library refuses. ErrAce when the library cannot be loaded or lacks "QOR_AddAce".
bool AddAce(StringView Folder);

// Creates the folder and every missing parent; true when the folder exists afterwards. An empty
// path raises EInOutError; a path whose ".." climbs above its drive's root creates nothing and
// gives false.
bool ForceDirectories(StringView Dir);
