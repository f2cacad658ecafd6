// Windows path text taken apart as Windows takes it apart, before any file is looked at: the
// normalization of GetFullPathNameW, and where the file functions then look a path up (a device
// of the NT namespace and the names below it, or the current directory). Every rule here was
// measured against Windows under Wine, odd ones included.
#pragma once

#include <cstddef>
#include <vector>

#include "base/ssText.h"

namespace platform::posix {

// A path as GetFullPathNameW normalizes it: "." and empty names dropped, ".." taking the name
// before it off (never a drive's root, a share or a device path's root), one trailing dot taken
// off a name inside the path and every trailing dot and blank off the last name. The server and
// share of a UNC path stay as given, and so does all that follows them when it begins with a
// second separator.
struct WindowsPath {
  enum class Kind {
    Device,         // \\.\NAME\..., \\?\NAME\...: a name of the NT namespace (X:, UNC, ...)
    Unc,            // \\server\share\...: below the NT namespace's UNC
    Drive,          // X:\...
    DriveRelative,  // X:name: from the drive's current directory
    Rooted,         // \name: from the current drive's root
    Relative,       // name: from the current directory
  };
  Kind kind = Kind::Relative;
  char16_t letter = 0;        // Drive, DriveRelative
  bool question = false;      // Device: given as \\?\ rather than \\.\ (kept when formatted)
  size_t up = 0;              // DriveRelative, Relative: ".." steps taken above the start
  std::vector<String> names;  // Device: the device first; Unc: server and share first
  bool endsWithSeparator = false;
};

// Up to the first NUL, as Windows reads a path.
WindowsPath ParseWindowsPath(StringView path);
String FormatWindowsPath(const WindowsPath& path);

// The text of GetFullPathNameW, except that a path without drive stays relative ("." for the
// current directory itself): the profile functions normalize a file name so before they open it,
// and opening normalizes it once more.
String NormalizedPath(StringView path);

// Where the file functions look a path up. A path given as \\?\ is taken as it stands (split at
// backslashes only); any other is normalized first.
struct PathLookup {
  enum class Start { Device, CurrentDriveRoot, DriveCurrentDirectory, CurrentDirectory };
  Start start = Start::CurrentDirectory;
  String device;             // Start::Device: "C:", "UNC", ...
  bool belowDevice = false;  // Start::Device: a separator follows the device's name
  char16_t letter = 0;       // Start::DriveCurrentDirectory
  size_t up = 0;             // ".." steps from the start
  // The names below the start. They may include names no file can have ("", ".", "..", a name
  // with "/") where the path was taken as it stands; the lookup fails on those, except for an
  // empty name right below the device and one at the end.
  std::vector<String> names;
};
PathLookup LookupOf(StringView path);

}  // namespace platform::posix
