// The Wine prefix whose Windows environment the Linux build works on.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "base/ssText.h"
#include "posix/UnixFile.h"

namespace platform::posix {

// $WINEPREFIX, else ~/.wine, as Wine itself decides: the one place that reads them.
std::filesystem::path PrefixPathFromEnvironment();

// The prefix folder, opened once (O_PATH). Every look-up in it starts at its descriptor, through
// the name /proc/self/fd/<n> that the kernel resolves to the opened folder itself, so that the
// path it was found by, swapped or changed afterwards, changes nothing.
class OpenedPrefix {
 public:
  OpenedPrefix(std::filesystem::path given, FileDescriptor folder);

  // The path the prefix was found by, for messages.
  const std::filesystem::path& Given() const { return given_; }
  // Where look-ups start.
  const std::filesystem::path& Root() const { return root_; }
  int Fd() const { return folder_.get(); }

 private:
  std::filesystem::path given_;
  FileDescriptor folder_;
  std::filesystem::path root_;
};

// Makes `prefix` the one the process works on from now on (none: the environment names it again,
// as for tests that make prefixes of their own).
void UsePrefix(std::shared_ptr<const OpenedPrefix> prefix);

// Where look-ups in the prefix start: the opened prefix in use, else the path the environment
// names.
std::filesystem::path WinePrefixDir();

// A file of the prefix (such as "system.reg"): where it is looked up, and its name in messages.
struct PrefixFile {
  std::filesystem::path path;
  String name;
};
PrefixFile PrefixFileOf(const char* file);

// Opens a file of the prefix to read it: never waits (O_NONBLOCK) and must be a regular file.
// Invalid when the file does not exist; any other failure (a FIFO, a folder, no permission, an
// I/O error) raises EInOutError naming the file: a file that cannot be read must not read as
// none.
FileDescriptor OpenPrefixFileToRead(const PrefixFile& file, struct stat& st);

// Root that stays root walks every way it uses and refuses one that another user could change
// (see SafeWay): true when `path` may be used, else false with errno EACCES. Anyone else may use
// any path their rights reach.
bool MayUseWay(const std::filesystem::path& path);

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
