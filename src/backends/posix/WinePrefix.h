// The Wine prefix whose Windows environment the Linux build works on.
#pragma once

#include <filesystem>
#include <optional>

#include "base/ssText.h"

namespace platform::posix {

// $WINEPREFIX, else ~/.wine, as Wine itself decides.
std::filesystem::path WinePrefixDir();

// The Unix path of a Windows path in the prefix: the drive through dosdevices/<letter>:, each
// component matched without regard to case (an existing entry of other case is used, a new one
// keeps the given case), ".." held at the drive root, UTF-16 names as UTF-8. A path without a
// drive resolves against the current directory. Empty when the drive does not exist.
std::optional<std::filesystem::path> ToUnixPath(StringView windowsPath);

}  // namespace platform::posix
