// The Wine prefix whose Windows environment the Linux build works on.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "base/ssText.h"
#include "unixio/UnixFile.h"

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

}  // namespace platform::posix
