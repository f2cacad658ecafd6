// The drives of a Wine prefix: each dosdevices/<letter>: link names a drive's root.
#pragma once

#include <filesystem>
#include <optional>

namespace platform::posix {

// The real Unix path of the root of drive `letter` (a to z, either case): where the prefix's
// dosdevices/<letter>: link leads. Empty when the prefix has no such drive or its target is not
// an existing folder.
std::optional<std::filesystem::path> DriveRoot(char16_t letter);

// The prefix's dosdevices/<letter>: link itself (a to z, either case), whether or not its target
// exists; empty when the prefix has no such link.
std::optional<std::filesystem::path> DriveLink(char16_t letter);

struct DriveLocation {
  char16_t letter;  // upper case
  std::filesystem::path root;
};

// The drive whose root is the longest leading part of the absolute, real Unix path `unixPath`;
// empty when no drive of the prefix holds it.
std::optional<DriveLocation> DriveHolding(const std::filesystem::path& unixPath);

}  // namespace platform::posix
