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

class ParseCache {
 public:
  static constexpr size_t kFiles = 8;

  // The parsed file when the path's file still has this stamp; null otherwise.
  std::shared_ptr<const ProfileDocument> Find(const std::filesystem::path& path,
                                              const FileStamp& stamp);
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
