// The Wine prefix whose Windows environment the Linux build works on.
#pragma once

#include <filesystem>
#include <optional>

#include "base/ssText.h"

namespace platform::posix {

// $WINEPREFIX, else ~/.wine, as Wine itself decides.
std::filesystem::path WinePrefixDir();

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
// the current directory or the current drive's root, ".." held at the drive's root; UTF-16 names
// become UTF-8. Empty when the path can name nothing in the prefix.
std::optional<std::filesystem::path> ToUnixPath(StringView windowsPath,
                                                NameMatch match = NameMatch::WithoutCase);

}  // namespace platform::posix
