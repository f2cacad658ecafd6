// Profile files on disk: reads that reuse the parsed form while a file is unchanged (ParseCache),
// and writes that work on the file as it is on disk and keep what the file is.
//
// A write replaces the file atomically (AtomicFile): where a replacement would change what the
// file is (the folder is not writable, the file has another hard link, its owner or attributes
// cannot be carried over) the file is written in place instead, as the Windows functions write
// it. Each write holds its file's turn (SettingsTurn) from the read of the file to the new
// content's place, so that runs on other machines and the Windows builds never write the file in
// between. Replacements wait in a batch of a few dozen files (ProfileBatch). Reads here see a
// waiting file at once; other programs see it when its batch is placed, at the latest at Commit,
// which also syncs the renames. A crash at any moment leaves each file whole, old or new.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/ssText.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "portable/ProfileDocument.h"
#include "unixio/AtomicFile.h"
#include "unixio/ParseCache.h"
#include "unixio/ProfileBatch.h"

namespace platform::posix {

class ProfileFiles {
 public:
  // The files' ANSI text is read and written in `codePage`, which must outlive this. A write
  // waits up to `turnWait` for its file's turn (see SettingsTurn) and fails when another run holds
  // it longer.
  explicit ProfileFiles(platform::ICodePage& codePage,
                        std::chrono::milliseconds turnWait = kSettingsTurnWait)
      : codePage_(codePage), turnWait_(turnWait) {}
  ProfileFiles(const ProfileFiles&) = delete;
  ProfileFiles& operator=(const ProfileFiles&) = delete;
  // Places what still waits; a failure there has no one left to tell.
  ~ProfileFiles();

  static constexpr size_t kMaxFileBytes = FileNow::kMaxBytes;
  static constexpr size_t kBatchFiles = ProfileBatch::kFiles;

  using Found = FileNow::Found;
  struct Loaded {
    Found found = Found::Missing;
    int error = 0;  // errno of an unreadable file
    std::shared_ptr<const ProfileDocument> doc;
  };

  // The parsed file, from the cache while the file's stamp is unchanged.
  Loaded Read(const std::filesystem::path& path);

  // Sets the key's value in the file as it is now (on disk, or waiting in the batch), creating
  // the file when missing. Done when the new content reads back with the value and waits for
  // its place or is in it; else Failed, with why, and nothing written. `name` is what the caller
  // calls the file, reported by Commit (the path when empty).
  WriteResult Write(const std::filesystem::path& path, StringView section, StringView key,
                    StringView value, StringView name = {});

  // Places every waiting file and syncs each file system a file was placed in since the last
  // commit, making every write so far durable: the files whose writes could not be placed (their
  // old content stays) or made durable, each once, with why; none when every write is durable.
  std::vector<FailedWrite> Commit();

 private:
  // The file's content with the changes made: none when the changes cannot be made so that
  // they read back; `unchanged` when the file holds them already.
  struct Edit {
    ProfileDocument doc;
    std::string bytes;
    bool unchanged = false;
  };
  // `parsed` is the file's parsed form when known.
  std::optional<Edit> EditOf(const FileNow& current, const ProfileChanges& changes,
                             const ProfileDocument* parsed) const;
  std::optional<std::string> Changed(ProfileDocument& doc, const ProfileChanges& changes) const;
  // Whether the file may be written: an existing one must not be read-only. `opened` when it
  // was opened for writing.
  static WriteResult Writable(const std::filesystem::path& path, const FileNow& current,
                              bool opened);
  // Done when the file as it is now holds the changes (at once when it holds what was written).
  WriteResult Holds(const std::filesystem::path& path, const ProfileChanges& changes,
                    std::string_view written) const;

  // How a write's new content takes its place: it may wait in the batch, or it is placed now (a
  // file the batch could not place).
  enum class Placing { MayWait, Now };
  // Makes the changes on the file as it is now, in `turn` (taken here unless held), trying again
  // while another program changes the file under it.
  WriteResult Apply(const std::filesystem::path& path, const ProfileChanges& changes,
                    StringView name, SettingsTurn& turn, Placing placing);
  // Takes the file's turn; Ours when it waits in the batch (placing MayWait).
  SettingsTurn::Outcome TakeTurn(const std::filesystem::path& path, SettingsTurn& turn,
                                 Placing placing);
  // The file as it is now, read in its turn (taken here unless `turn` holds it): Unreadable
  // with EBUSY when another holds the turn past the wait. `opened` when it was read through the
  // turn's descriptor, which is open for writing.
  FileNow ReadUnder(const std::filesystem::path& path, SettingsTurn& turn, Placing placing,
                    bool& opened);
  WriteResult Wait(const std::filesystem::path& path, const FileNow& old, Edit edit,
                   const ProfileChanges& changes, StringView name, SettingsTurn& turn);
  WriteResult Replace(const std::filesystem::path& path, const FileNow& old,
                      const std::string& bytes, StringView name);
  WriteResult ChangeWaiting(ProfileBatch::Waiting& waiting, const ProfileChanges& changes);
  // Places the batch; a file it could not place has its changes made on it as it is now.
  void PlaceBatch();
  void NoteFailure(StringView name, const WriteResult& result);

  // Taken by each public call, which makes the files safe to share between threads; a write
  // and the batch it may place are one step.
  platform::ICodePage& codePage_;
  const std::chrono::milliseconds turnWait_;
  std::mutex calls_;
  ProfileBatch batch_;
  OwedSyncs owed_;
  TemporaryNames names_;
  ParseCache cache_;
  std::vector<FailedWrite> failed_;  // the files placements failed for since the last commit
};

}  // namespace platform::posix
