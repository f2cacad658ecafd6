#include "unixio/ProfileFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "unixio/SystemCalls.h"

namespace platform::posix {
namespace {

namespace fs = std::filesystem;

constexpr int kAttempts = 4;  // of a write whose file changed under it

static_assert(FileNow::kMaxBytes <= ProfileDocument::kMaxBytes,
              "every file read fits in a profile document");

String NameOf(const fs::path& path, StringView name) {
  return name.empty() ? Utf8ToString(path.string()) : String(name);
}

bool Replaceable(const FileNow& current) {
  return !current.Exists() || current.st.st_nlink == 1;
}

// The write of a file that cannot be replaced: over the file, or a new file where none is.
WriteResult WriteHere(const fs::path& path, const FileNow& current, std::string_view bytes) {
  return current.Exists() ? WriteInPlace(path, current, bytes) : WriteNew(path, bytes);
}

}  // namespace

ProfileFiles::~ProfileFiles() {
  static_cast<void>(Commit());
}

ProfileFiles::Loaded ProfileFiles::Read(const fs::path& path) {
  std::lock_guard calls(calls_);
  // A file parsed before is looked up once, and is not opened while it is as it was (the run
  // reads the installation's settings once for each of its sections). Any other file is opened
  // first: one look-up of the path, whether it is waiting in the batch or not.
  if (auto doc = cache_.FindLookedAtLately(path)) return {Found::File, 0, std::move(doc)};
  if (cache_.Knows(path)) {
    struct stat st {};
    if (Sys().stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      const FileStamp stamp = FileStamp::Of(st);
      if (const ProfileBatch::Waiting* waiting = batch_.Find(path, stamp)) {
        return {Found::File, 0, waiting->doc};
      }
      if (auto doc = cache_.Find(path, stamp)) return {Found::File, 0, std::move(doc)};
    }
  }
  FileNow current = FileNow::Open(path);
  if (current.found == Found::Unreadable) return {current.found, current.error, nullptr};
  const FileStamp stamp = current.Stamp();
  if (const ProfileBatch::Waiting* waiting = batch_.Find(path, stamp)) {
    return {Found::File, 0, waiting->doc};
  }
  if (!current.Exists()) return {current.found, current.error, nullptr};
  if (auto doc = cache_.Find(path, stamp)) return {Found::File, 0, std::move(doc)};
  if (!current.ReadBytes()) return {current.found, current.error, nullptr};
  auto doc = std::make_shared<const ProfileDocument>(
      ProfileDocument::Parse(std::move(current.bytes), codePage_));
  cache_.Remember(path, current.st, doc);
  return {Found::File, 0, std::move(doc)};
}

WriteResult ProfileFiles::Write(const fs::path& path, StringView section, StringView key,
                                StringView value, StringView name) {
  std::lock_guard calls(calls_);
  cache_.LookAgain();
  SettingsTurn turn;
  return Apply(path, {{String(section), String(key), String(value)}}, name, turn, Placing::MayWait);
}

std::optional<std::string> ProfileFiles::Changed(ProfileDocument& doc,
                                                 const ProfileChanges& changes) const {
  for (const ProfileChange& c : changes) {
    if (!doc.SetValue(c.section, c.key, c.value)) return std::nullopt;
  }
  std::string bytes = doc.Bytes();
  // What is written must read back as written; anything else is not written at all.
  const ProfileDocument written = ProfileDocument::Parse(bytes, codePage_);
  for (const ProfileChange& c : changes) {
    if (!written.Holds(c.section, c.key, c.value)) return std::nullopt;
  }
  return bytes;
}

std::optional<ProfileFiles::Edit> ProfileFiles::EditOf(const FileNow& current,
                                                       const ProfileChanges& changes,
                                                       const ProfileDocument* parsed) const {
  Edit edit{parsed != nullptr  ? *parsed
            : current.Exists() ? ProfileDocument::Parse(current.bytes, codePage_)
                               : ProfileDocument(codePage_),
            {},
            false};
  std::optional<std::string> bytes = Changed(edit.doc, changes);
  if (!bytes) return std::nullopt;
  edit.unchanged = current.Exists() && *bytes == current.bytes;
  edit.bytes = std::move(*bytes);
  return edit;
}

WriteResult ProfileFiles::Writable(const fs::path& path, const FileNow& current, bool opened) {
  if (!current.Exists()) return WriteOutcome::Done;
  // A file opened for writing was let be written; what Windows shows as read-only stays so.
  errno = EACCES;
  const bool writable = opened ? !ReadOnly(current.st) : WritableFile(path, current.st);
  return writable ? WriteResult(WriteOutcome::Done) : WriteResult::Failure(errno);
}

WriteResult ProfileFiles::Holds(const fs::path& path, const ProfileChanges& changes,
                                std::string_view written) const {
  // The file as it is now must hold the value, whatever else happened to it meanwhile.
  const FileNow after = FileNow::Read(path);
  if (!after.Exists()) {
    return WriteResult::Failure(after.found == Found::Missing ? ENOENT : after.error);
  }
  if (after.bytes == written) return WriteOutcome::Done;
  const ProfileDocument now = ProfileDocument::Parse(after.bytes, codePage_);
  const bool holds = std::all_of(changes.begin(), changes.end(), [&](const ProfileChange& c) {
    return now.Holds(c.section, c.key, c.value);
  });
  // Another program's write took its place: as a write the file did not keep.
  return holds ? WriteResult(WriteOutcome::Done) : WriteResult::Failure(EIO);
}

SettingsTurn::Outcome ProfileFiles::TakeTurn(const fs::path& path, SettingsTurn& turn,
                                             Placing placing) {
  // A file waiting in the batch holds its turn already. Waiting for another run while this one
  // holds the turns of a waiting batch could leave two runs each waiting for the other: the
  // batch goes in its place first.
  SettingsTurn::Ours ours;
  if (placing == Placing::MayWait) {
    ours = [&](const struct stat& st) { return batch_.Find(path, FileStamp::Of(st)) != nullptr; };
  }
  return turn.Take(
      path, turnWait_, [this] { PlaceBatch(); }, ours);
}

FileNow ProfileFiles::ReadUnder(const fs::path& path, SettingsTurn& turn, Placing placing,
                                bool& opened) {
  opened = false;
  // A turn held already is a waiting file's, taken before its file may have changed.
  if (!turn.Held()) {
    const SettingsTurn::Outcome taken = TakeTurn(path, turn, placing);
    if (taken == SettingsTurn::Outcome::TimedOut) {
      FileNow busy;
      busy.found = Found::Unreadable;
      busy.error = EBUSY;
      return busy;
    }
    if (taken == SettingsTurn::Outcome::Held) {
      // Read through the turn's own descriptor: the file the name names now, opened once. The
      // turn outlives what is read: it is held until the new content is in place.
      opened = true;
      FileNow current = FileNow::Lent(turn.Fd(), turn.Status());
      if (current.Exists()) current.ReadBytes();
      return current;
    }
  }
  return FileNow::Read(path);
}

WriteResult ProfileFiles::Apply(const fs::path& path, const ProfileChanges& changes,
                                StringView name, SettingsTurn& turn, Placing placing) {
  const bool mayWait = placing == Placing::MayWait;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // The turn is held from the read of the file to its new content's place.
    bool opened = false;
    const FileNow current = ReadUnder(path, turn, placing, opened);
    if (current.found == Found::Unreadable) return WriteResult::Failure(current.error);
    ProfileBatch::Waiting* waiting = mayWait ? batch_.Find(path, current.Stamp()) : nullptr;
    if (waiting) return ChangeWaiting(*waiting, changes);
    // The parsed file, when this state of it was read before (the repair run reads each file
    // just before it writes it).
    const std::shared_ptr<const ProfileDocument> parsed =
        mayWait ? cache_.Find(path, current.Stamp()) : nullptr;
    std::optional<Edit> edit = EditOf(current, changes, parsed.get());
    // Changes that would not read back as made: no text of this file holds them.
    if (!edit) return WriteResult::Failure(EINVAL);
    if (edit->unchanged) return WriteOutcome::Done;
    if (const WriteResult writable = Writable(path, current, opened); !writable) return writable;
    TemporaryNames::RemoveStale(path);
    const std::string bytes = edit->bytes;
    WriteResult result = WriteOutcome::CannotReplace;
    if (Replaceable(current)) {
      result = mayWait ? Wait(path, current, std::move(*edit), changes, name, turn)
                       : Replace(path, current, bytes, name);
    }
    const bool waits = mayWait && result.Done();
    if (result == WriteOutcome::CannotReplace) result = WriteHere(path, current, bytes);
    cache_.Forget(path);
    if (result == WriteOutcome::Raced) {
      // The file the turn was taken on is no longer the one the name names.
      turn.Release();
      continue;
    }
    if (!result) return result;
    if (!waits) return Holds(path, changes, bytes);
    if (batch_.Full()) PlaceBatch();
    return WriteOutcome::Done;
  }
  // Another program changes the file each time it is read.
  return WriteResult::Failure(EBUSY);
}

WriteResult ProfileFiles::Wait(const fs::path& path, const FileNow& old, Edit edit,
                               const ProfileChanges& changes, StringView name, SettingsTurn& turn) {
  ProfileBatch::Waiting waiting;
  const WriteResult made = Replacement::Make(path, old, edit.bytes, names_, waiting.replacement);
  if (!made) return made;
  waiting.path = path;
  waiting.name = NameOf(path, name);
  waiting.old = old.Stamp();
  waiting.original = old.bytes;
  waiting.doc = std::make_shared<const ProfileDocument>(std::move(edit.doc));
  waiting.bytes = edit.bytes.size();
  waiting.changes = changes;
  waiting.turn = std::move(turn);
  batch_.Add(std::move(waiting));
  return WriteOutcome::Done;
}

WriteResult ProfileFiles::Replace(const fs::path& path, const FileNow& old,
                                  const std::string& bytes, StringView name) {
  Replacement replacement;
  const WriteResult made = Replacement::Make(path, old, bytes, names_, replacement);
  if (!made) return made;
  if (const WriteResult durable = replacement.MakeDurable(); !durable) return durable;
  const WriteResult placed = replacement.PutInPlace(path, old.Stamp(), old.bytes, names_);
  if (!placed) return placed;
  owed_.Note(path, replacement.Device(), NameOf(path, name));
  return WriteOutcome::Done;
}

WriteResult ProfileFiles::ChangeWaiting(ProfileBatch::Waiting& waiting,
                                        const ProfileChanges& changes) {
  ProfileDocument doc = *waiting.doc;
  const std::optional<std::string> bytes = Changed(doc, changes);
  if (!bytes) return WriteResult::Failure(EINVAL);
  if (*bytes == waiting.doc->Bytes()) return WriteOutcome::Done;
  // A fresh replacement, so that the waiting one stays whole when this one cannot be made.
  FileNow old;
  if (waiting.old.exists) {
    old.found = Found::File;
    if (Sys().stat(waiting.path.c_str(), &old.st) != 0) return WriteResult::Failure(errno);
  }
  Replacement replacement;
  const WriteResult made = Replacement::Make(waiting.path, old, *bytes, names_, replacement);
  // A replacement that cannot be made here is no write: the waiting one stays as it is.
  if (!made) return made == WriteOutcome::Failed ? made : WriteResult::Failure(EACCES);
  batch_.Renew(waiting, std::move(replacement),
               std::make_shared<const ProfileDocument>(std::move(doc)), bytes->size(), changes);
  return WriteOutcome::Done;
}

void ProfileFiles::PlaceBatch() {
  if (batch_.Empty()) return;
  ProfileBatch::Placed placed = batch_.Place(names_, owed_);
  for (ProfileBatch::Placement& placement : placed.placements) {
    ProfileBatch::Waiting& waiting = placement.waiting;
    cache_.Forget(waiting.path);
    if (placement.result.Done()) {
      waiting.turn.Release();
      continue;
    }
    // The file changed meanwhile or cannot be replaced: the changes are made on it as it is now,
    // unless that fails too.
    WriteResult result = placement.result;
    if (!placed.error && result != WriteOutcome::Failed) {
      result = Apply(waiting.path, waiting.changes, waiting.name, waiting.turn, Placing::Now);
    }
    if (!result) NoteFailure(waiting.name, result);
  }
  if (placed.error) std::rethrow_exception(placed.error);
}

void ProfileFiles::NoteFailure(StringView name, const WriteResult& result) {
  // A file is named once, with the first reason it failed for.
  const auto known = std::find_if(failed_.begin(), failed_.end(),
                                  [&](const FailedWrite& failed) { return failed.name == name; });
  if (known == failed_.end()) failed_.push_back({String(name), result});
}

std::vector<FailedWrite> ProfileFiles::Commit() {
  std::lock_guard calls(calls_);
  PlaceBatch();
  for (FailedWrite& unsynced : owed_.SyncAll()) NoteFailure(unsynced.name, unsynced.result);
  return std::exchange(failed_, {});
}

}  // namespace platform::posix
