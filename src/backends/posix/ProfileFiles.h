// Profile files on disk: reads that reuse the parsed form while a file is unchanged, and writes
// that work on the file as it is on disk and keep what the file is.
//
// A write replaces the file atomically: the new content goes to an unnamed file in the same
// folder (a named temporary file where the file system has no unnamed ones), which takes the
// old file's owner, group, mode and extended attributes (ACLs among them), has its data synced,
// and is renamed over the old one. Where a replacement would change what the file is (the
// folder is not writable, the file has another hard link, its owner or attributes cannot be
// carried over) the file is written in place instead, as the Windows functions write it: the
// whole new content, truncated to its length, synced. A rename becomes durable when its file
// system's journal is: Commit syncs each file system a replacement renamed into once, at the end
// of a run, so that a run pays one sync per file and one per file system, not two per file.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/ssText.h"
#include "posix/ProfileDocument.h"
#include "posix/UnixFile.h"

namespace platform::posix {

class ProfileFiles {
 public:
  // Larger files are not profile files: reading one fails rather than fill the memory.
  static constexpr size_t kMaxFileBytes = size_t{64} << 20;

  enum class Found { File, Missing, Unreadable };
  struct Loaded {
    Found found = Found::Missing;
    int error = 0;  // errno of an unreadable file
    std::shared_ptr<const ProfileDocument> doc;
  };

  // The parsed file, from the cache while the file's stamp is unchanged.
  Loaded Read(const std::filesystem::path& path);

  // Sets the key's value in the file as it is on disk now, creating the file when missing.
  // True only when the file holds the value afterwards. `name` is what the caller calls the
  // file, reported by Commit (the path when empty).
  bool Write(const std::filesystem::path& path, StringView section, StringView key,
             StringView value, StringView name = {});

  // Syncs every file system a replacement renamed into since the last commit, making those
  // writes durable; false, with the name of a file written there, when one could not be synced.
  bool Commit(String& failedFile);

  // The name pattern of the temporary files of `file`: "." + name + "." + 12 hex digits + ".tmp".
  static std::string TemporaryName(const std::filesystem::path& file, std::string_view suffix);
  static bool IsTemporaryNameOf(const std::filesystem::path& file, std::string_view name);

 private:
  struct Current {
    Found found = Found::Missing;
    int error = 0;
    struct stat st {};
    std::string bytes;
  };
  enum class Outcome { Done, Raced, CannotReplace, Failed };
  // A file system with renames not yet synced: a descriptor on it and the name of the first
  // file renamed there (none when no descriptor could be had).
  struct Owed {
    FileDescriptor any;
    String file;
  };

  static Current ReadNow(const std::filesystem::path& path);
  Outcome Replace(const std::filesystem::path& path, const Current& old, const std::string& bytes,
                  StringView name);
  static Outcome InPlace(const std::filesystem::path& path, const Current& old,
                         const std::string& bytes);
  // Notes the file system of `fd`, a file just renamed into place, as owing a sync.
  void Owe(int fd, const std::filesystem::path& path, StringView name);
  static void RemoveStaleTemporaries(const std::filesystem::path& path);
  std::string RandomSuffix();
  void Remember(const std::filesystem::path& path, const FileStamp& stamp,
                std::shared_ptr<const ProfileDocument> doc);
  void Forget(const std::filesystem::path& path);

  struct Cached {
    std::string path;
    FileStamp stamp;
    std::shared_ptr<const ProfileDocument> doc;
  };
  // Files a run reads again and again (the installation's settings) stay; the least recently
  // used goes first, so the cache never grows with the number of files written.
  static constexpr size_t kCachedFiles = 8;

  std::mutex mutex_;
  std::vector<Cached> cache_;  // most recently used last
  std::map<dev_t, Owed> unsynced_;
  std::mt19937_64 random_{std::random_device{}()};
};

}  // namespace platform::posix
