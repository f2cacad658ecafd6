// Names of a folder found without regard to case, as Windows compares them (UpcaseName), without
// reading the whole folder for every name: the names of the last few folders looked in are kept,
// indexed by their upper case, while each folder is as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/ssText.h"

namespace platform::posix {

// The entry of `folder` whose name equals `name` without regard to case as Windows compares
// names; the first in byte order when several do; none when none does or the folder cannot be
// read. The folder's index is used while the folder's stamp (device, inode, modification and
// change times) is the one it was read at, which every call checks, and a name it finds is
// confirmed to be in the folder still.
std::optional<std::string> FindNameWithoutCase(const std::filesystem::path& folder,
                                               StringView name);

}  // namespace platform::posix
