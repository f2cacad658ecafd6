// The drives of a Wine prefix: each dosdevices/<letter>: link names a drive's root.
//
// Wine looks at the lower-case names only: "P:" beside or instead of "p:" is no drive. Only a
// symbolic link is a drive that Wine counts and numbers; a plain folder named "x:" still maps
// paths of its letter. "x::" names the device under drive x.
#pragma once

#include <filesystem>
#include <optional>

namespace platform::posix {

// The prefix's dosdevices/<letter>: entry (the letter a to z, either case, named in lower
// case), whatever it is or whether it exists; empty for any other letter.
std::optional<std::filesystem::path> DriveEntry(char16_t letter);

// The real Unix path of the root of drive `letter` (a to z, either case): the folder that the
// prefix's dosdevices/<letter>: entry leads to or is. Empty when there is no such entry or it
// leads to no existing folder.
std::optional<std::filesystem::path> DriveRoot(char16_t letter);

// The prefix's dosdevices/<letter>: link itself (a to z, either case), whether or not its target
// exists; empty when there is no such link (a folder or file of that name is no drive).
std::optional<std::filesystem::path> DriveLink(char16_t letter);

// The prefix's dosdevices/<letter>:: entry, the device under the drive, whether or not its
// target exists; empty when nothing bears that name.
std::optional<std::filesystem::path> DeviceEntry(char16_t letter);

struct DriveLocation {
  char16_t letter;  // upper case
  std::filesystem::path root;
};

// The drive whose root is the longest leading part of the absolute, real Unix path `unixPath`
// (the lowest letter among drives of the same root); empty when no drive of the prefix holds
// it. `linkedOnly` leaves out the roots that are no links (the drives Wine does not count).
std::optional<DriveLocation> DriveHolding(const std::filesystem::path& unixPath,
                                          bool linkedOnly = false);

}  // namespace platform::posix
