// Parsed profile files by path, reused while a file's stamp is unchanged. Files a run reads
// again and again (the installation's settings) stay; the least recently used goes first, so the
// cache never grows with the number of files a run writes.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "posix/ProfileDocument.h"
#include "posix/UnixFile.h"

namespace platform::posix {

// File times tick more coarsely than the clock: a second change within the same tick could leave
// the stamp as it was. True when what `st` describes last changed more than a tick ago, so that
// a change made now shows in its stamp; what is read of anything changed more recently is not
// kept.
bool StampSettled(const struct stat& st);

class ParseCache {
 public:
  static constexpr size_t kFiles = 8;

  // The parsed file when the path's file still has this stamp; null otherwise.
  std::shared_ptr<const ProfileDocument> Find(const std::filesystem::path& path,
                                              const FileStamp& stamp);
  // Whether a parsed state of the path's file is kept, whatever its stamp.
  bool Knows(const std::filesystem::path& path) const;
  // Keeps the file parsed from the state `st` tells, unless a change made next could leave the
  // stamp as it is.
  void Remember(const std::filesystem::path& path, const struct stat& st,
                std::shared_ptr<const ProfileDocument> doc);
  void Forget(const std::filesystem::path& path);

 private:
  struct Entry {
    std::string path;
    FileStamp stamp;
    std::shared_ptr<const ProfileDocument> doc;
  };
  std::vector<Entry> entries_;  // most recently used last
};

}  // namespace platform::posix
