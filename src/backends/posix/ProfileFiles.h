// Profile files on disk: reads that reuse the parsed form while a file is unchanged, and writes
// that work on the file as it is on disk and keep what the file is.
//
// A write replaces the file atomically: the new content goes to an unnamed file in the same
// folder (a named temporary file where the file system has no unnamed ones), which takes the
// old file's owner, group, mode and extended attributes (ACLs among them), and is renamed over
// the old one once its data is durable. Where a replacement would change what the file is (the
// folder is not writable, the file has another hard link, its owner or attributes cannot be
// carried over) the file is written in place instead, as the Windows functions write it: the
// whole new content, truncated to its length, synced.
//
// Replacements wait in a batch of a few dozen files: one sync of each file system makes the
// batch's new data durable, and only then do the files take the old ones' places. Reads here see
// a waiting file at once; other programs see it when its batch is placed, at the latest at
// Commit, which also syncs the renames. A crash at any moment leaves each file whole, old or
// new, and a run pays a sync per batch rather than one or two per file.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/ssText.h"
#include "posix/ProfileDocument.h"
#include "posix/UnixFile.h"

namespace platform::posix {

class ProfileFiles {
 public:
  ProfileFiles() = default;
  ProfileFiles(const ProfileFiles&) = delete;
  ProfileFiles& operator=(const ProfileFiles&) = delete;
  // Places what still waits; a failure there has no one left to tell.
  ~ProfileFiles();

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

  // Sets the key's value in the file as it is now (on disk, or waiting in the batch), creating
  // the file when missing. True when the new content reads back with the value and waits for
  // its place or is in it; false when the write cannot be done. `name` is what the caller calls
  // the file, reported by Commit (the path when empty).
  bool Write(const std::filesystem::path& path, StringView section, StringView key,
             StringView value, StringView name = {});

  // Places every waiting file and syncs each file system a file was placed in since the last
  // commit, making every write so far durable; false, with the name of a file, when a write
  // could not be placed (its old content stays) or made durable.
  bool Commit(String& failedFile);

  // At most this many files, and about this many bytes of new content, wait at a time.
  static constexpr size_t kBatchFiles = 64;
  static constexpr size_t kBatchBytes = size_t{4} << 20;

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
  struct Change {
    String section, key, value;
  };
  using Changes = std::vector<Change>;
  // A new content not yet in the file's place: held open (and locked while it has a name).
  struct Replacement {
    FileDescriptor fd;
    std::filesystem::path named;  // its temporary name, where it has one
    void Discard();
  };
  // A replacement waiting in the batch.
  struct Waiting {
    std::filesystem::path path;
    String name;
    FileStamp old;  // the file it replaces; none that exists for a new file
    Replacement replacement;
    std::shared_ptr<const ProfileDocument> doc;
    size_t bytes = 0;
    Changes changes;  // made again on the file as it is, when it changed meanwhile
  };
  // A file system with renames not yet synced: a descriptor on it and the name of the first
  // file renamed there (none when no descriptor could be had).
  struct Owed {
    FileDescriptor any;
    String file;
  };

  static Current ReadNow(const std::filesystem::path& path);
  // Makes the changes on the file as it is; `batch` lets a replacement wait in the batch.
  bool Apply(const std::filesystem::path& path, const Changes& changes, StringView name,
             bool batch);
  // The content with the changes made, when it reads back with them.
  static std::optional<std::string> Changed(ProfileDocument& doc, const Changes& changes);
  Outcome Replace(const std::filesystem::path& path, const Current& old, const std::string& bytes,
                  StringView name);
  Outcome Prepare(const std::filesystem::path& path, const Current& old, const std::string& bytes,
                  Replacement& replacement);
  Outcome PutInPlace(const std::filesystem::path& path, const FileStamp& old,
                     Replacement& replacement, StringView name);
  Outcome Wait(const std::filesystem::path& path, const Current& old, ProfileDocument doc,
               const std::string& bytes, const Changes& changes, StringView name);
  bool ChangeWaiting(Waiting& waiting, const Changes& changes);
  // The replacement waiting for the file the path names now; null when none is.
  Waiting* WaitingFor(const std::filesystem::path& path, const FileStamp& now);
  // Makes the batch's data durable and puts each file in its place.
  void PlaceBatch();
  void Place(Waiting& waiting, bool durable);
  bool PlacedHolds(const Waiting& waiting, const struct stat& placed);
  void NoteFailure(const Waiting& waiting);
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

  // Taken by each public call, which makes the files safe to share between threads; a write
  // and the batch it may place are one step.
  std::mutex calls_;
  std::vector<Waiting> batch_;
  size_t batchBytes_ = 0;
  String failed_;  // the first file a placement failed for since the last commit

  std::vector<Cached> cache_;  // most recently used last
  std::map<dev_t, Owed> unsynced_;
  std::mt19937_64 random_{std::random_device{}()};
};

}  // namespace platform::posix
