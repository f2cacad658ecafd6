// Parsed profile files by path, reused while a file's stamp is unchanged. Files a run reads
// again and again (the installation's settings) stay; the least recently used goes first, so the
// cache never grows with the number of files a run writes.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "portable/ProfileDocument.h"
#include "unixio/UnixFile.h"

namespace platform::posix {

// File times tick more coarsely than the clock: a second change within the same tick could leave
// the stamp as it was. True when what `st` describes last changed more than a tick ago, so that
// a change made now shows in its stamp; what is read of anything changed more recently is not
// kept.
bool StampSettled(const struct stat& st);

class ParseCache {
 public:
  static constexpr size_t kFiles = 8;
  // A run reads the installation's settings once for each of its sections, up to a million
  // times, and each look at the file's stamp costs a system call: a file whose stamp was looked at
  // less than this long ago is taken as it was then. A change another program makes shows to
  // reads from this long after it; this program's own writes show at once (LookAgain).
  static constexpr std::chrono::milliseconds kLookAgainAfter{50};

  // The parsed file when its stamp was looked at less than kLookAgainAfter ago; null otherwise.
  std::shared_ptr<const ProfileDocument> FindLookedAtLately(const std::filesystem::path& path);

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
  // The next read of every file looks at its stamp again: after a write, which may have reached
  // a kept file under another of its names.
  void LookAgain();

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    std::string path;
    FileStamp stamp;
    std::shared_ptr<const ProfileDocument> doc;
    Clock::time_point lookedAt;
  };
  std::vector<Entry> entries_;  // most recently used last
};

}  // namespace platform::posix
