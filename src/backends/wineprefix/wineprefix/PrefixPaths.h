// The Windows paths of a Wine prefix, resolved to the Unix paths of what they name.
#pragma once

#include <filesystem>
#include <optional>

#include "base/ssText.h"

namespace platform::posix {

// How the names of a path are matched with the entries of the folders it passes through.
enum class NameMatch {
  WithoutCase,  // an existing entry of other case is used, a new name keeps the given case
  AsGiven,      // each name as written: no folder is read, so only a path that starts at a
                // device (a drive's root, a UNC or device path) maps, through its dosdevices entry
};

// The Unix path of a Windows path in the prefix, as the Windows file functions find it (see
// WindowsPath): a device of the NT namespace is the prefix's dosdevices entry of that name in
// lower case (X: the drive's root, UNC the folder dosdevices/unc where \\server\share\rest lies
// as unc/server/share/rest, any other only when it is a folder); a path without device starts at
// the current directory or the current drive's root, ".." held at the drive's root (a current
// folder that no drive holds stands for the Windows folder C:\windows, where Wine starts a
// program then); UTF-16 names become UTF-8. Empty when the path can name nothing in the prefix,
// and (errno EACCES) when MayUseWay refuses where it leads.
std::optional<std::filesystem::path> ToUnixPath(StringView windowsPath,
                                                NameMatch match = NameMatch::WithoutCase);

}  // namespace platform::posix
