// Replacements of profile files waiting to take their files' places together. One sync of each
// file system makes the data of a whole batch durable before any file of it is placed; the
// renames are made durable later, one sync of each file system they were made on (OwedSyncs).
// A crash at any moment leaves each file whole, old or new, and a run pays a sync per batch
// rather than one or two per file.
#pragma once

#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "base/ssText.h"
#include "portable/ProfileDocument.h"
#include "unixio/AtomicFile.h"
#include "unixio/SettingsTurn.h"
#include "unixio/UnixFile.h"

namespace platform::posix {

// One value set in a profile file.
struct ProfileChange {
  String section, key, value;
};
using ProfileChanges = std::vector<ProfileChange>;

// A file whose write did not end in its place: what the caller calls it, and why.
struct FailedWrite {
  String name;
  WriteResult result;
};

// File systems with renames not yet durable: a descriptor on each and the names of the files
// renamed there.
class OwedSyncs {
 public:
  // Notes the file system `device` of `placed`, a file just renamed into place, as owing a
  // sync.
  void Note(const std::filesystem::path& placed, dev_t device, StringView name);
  // Syncs every file system owed and forgets them: the files on those that fail.
  std::vector<FailedWrite> SyncAll();

 private:
  struct Owed {
    FileDescriptor any;  // none when no descriptor could be had
    int error = 0;       // why not
    std::vector<String> files;
  };
  std::map<dev_t, Owed> owed_;
};

class ProfileBatch {
 public:
  // At most this many files, and about this many bytes of new content, wait at a time.
  static constexpr size_t kFiles = 64;
  static constexpr size_t kBytes = size_t{4} << 20;

  struct Waiting {
    std::filesystem::path path;
    String name;           // what the caller calls the file
    FileStamp old;         // the file it replaces; none that exists for a new file
    std::string original;  // that file's bytes, kept until the new content is in its place
    Replacement replacement;
    std::shared_ptr<const ProfileDocument> doc;
    size_t bytes = 0;
    ProfileChanges changes;  // to be made again on the file as it is, should it change
    SettingsTurn turn;       // held until the file is in its place
  };

  // The replacement waiting for the file the path names now (`now` its stamp), made from that
  // file as it is now; null when none is.
  Waiting* Find(const std::filesystem::path& path, const FileStamp& now);
  void Add(Waiting waiting);
  // A waiting file's newer content, replacing the one it waited with.
  void Renew(Waiting& waiting, Replacement replacement, std::shared_ptr<const ProfileDocument> doc,
             size_t bytes, const ProfileChanges& more);
  bool Full() const { return waiting_.size() >= kFiles || bytes_ >= kBytes; }
  bool Empty() const { return waiting_.empty(); }

  struct Placement {
    Waiting waiting;
    WriteResult result = WriteResult::Failure(ECANCELED);  // not placed until it is
  };
  struct Placed {
    std::vector<Placement> placements;  // one per file, in the order they waited
    std::exception_ptr error;  // what stopped the placing; the files after it were not placed
  };
  // Makes the batch's data durable and puts each file in its place, noting the file systems
  // that owe a sync in `owed`. The batch is empty after.
  Placed Place(TemporaryNames& names, OwedSyncs& owed);

 private:
  // Whether each waiting file's data is durable: one sync of each file system, and where that
  // fails, one of each file, so that only a bad file stays out.
  std::vector<WriteResult> MakeDurable() const;

  std::vector<Waiting> waiting_;
  size_t bytes_ = 0;
};

}  // namespace platform::posix
