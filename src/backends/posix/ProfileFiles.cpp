#include "posix/ProfileFiles.h"

#include <unistd.h>

#include <algorithm>

#include "posix/SystemCalls.h"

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
WriteOutcome WriteHere(const fs::path& path, const FileNow& current, std::string_view bytes) {
  return current.Exists() ? WriteInPlace(path, current, bytes) : WriteNew(path, bytes);
}

}  // namespace

ProfileFiles::~ProfileFiles() {
  std::vector<String> ignored;
  static_cast<void>(Commit(ignored));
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
  auto doc =
      std::make_shared<const ProfileDocument>(ProfileDocument::Parse(std::move(current.bytes)));
  cache_.Remember(path, current.st, doc);
  return {Found::File, 0, std::move(doc)};
}

bool ProfileFiles::Write(const fs::path& path, StringView section, StringView key, StringView value,
                         StringView name) {
  std::lock_guard calls(calls_);
  cache_.LookAgain();
  SettingsTurn turn;
  return Apply(path, {{String(section), String(key), String(value)}}, name, turn, Placing::MayWait);
}

std::optional<std::string> ProfileFiles::Changed(ProfileDocument& doc,
                                                 const ProfileChanges& changes) {
  for (const ProfileChange& c : changes) {
    if (!doc.SetValue(c.section, c.key, c.value)) return std::nullopt;
  }
  std::string bytes = doc.Bytes();
  // What is written must read back as written; anything else is not written at all.
  const ProfileDocument written = ProfileDocument::Parse(bytes);
  for (const ProfileChange& c : changes) {
    if (!written.Holds(c.section, c.key, c.value)) return std::nullopt;
  }
  return bytes;
}

std::optional<ProfileFiles::Edit> ProfileFiles::EditOf(const FileNow& current,
                                                       const ProfileChanges& changes,
                                                       const ProfileDocument* parsed) {
  Edit edit;
  if (parsed != nullptr) {
    edit.doc = *parsed;
  } else if (current.Exists()) {
    edit.doc = ProfileDocument::Parse(current.bytes);
  }
  std::optional<std::string> bytes = Changed(edit.doc, changes);
  if (!bytes) return std::nullopt;
  edit.unchanged = current.Exists() && *bytes == current.bytes;
  edit.bytes = std::move(*bytes);
  return edit;
}

bool ProfileFiles::Writable(const fs::path& path, const FileNow& current, bool opened) {
  if (!current.Exists()) return true;
  // A file opened for writing was let be written; what Windows shows as read-only stays so.
  return opened ? !ReadOnly(current.st) : WritableFile(path, current.st);
}

bool ProfileFiles::Holds(const fs::path& path, const ProfileChanges& changes,
                         std::optional<std::string_view> written) {
  // The file as it is now must hold the value, whatever else happened to it meanwhile.
  const FileNow after = FileNow::Read(path);
  if (!after.Exists()) return false;
  if (written && after.bytes == *written) return true;
  const ProfileDocument now = ProfileDocument::Parse(after.bytes);
  return std::all_of(changes.begin(), changes.end(),
                     [&](const ProfileChange& c) { return now.Holds(c.section, c.key, c.value); });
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
      // Read through the turn's own descriptor: the file the name names now, opened once.
      opened = true;
      FileNow current = FileNow::Opened(turn.Duplicate(), turn.Status());
      if (current.Exists()) current.ReadBytes();
      return current;
    }
  }
  return FileNow::Read(path);
}

bool ProfileFiles::Apply(const fs::path& path, const ProfileChanges& changes, StringView name,
                         SettingsTurn& turn, Placing placing) {
  const bool mayWait = placing == Placing::MayWait;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // The turn is held from the read of the file to its new content's place.
    bool opened = false;
    const FileNow current = ReadUnder(path, turn, placing, opened);
    if (current.found == Found::Unreadable) return false;
    ProfileBatch::Waiting* waiting = mayWait ? batch_.Find(path, current.Stamp()) : nullptr;
    if (waiting) return ChangeWaiting(*waiting, changes);
    // The parsed file, when this state of it was read before (the repair run reads each file
    // just before it writes it).
    const std::shared_ptr<const ProfileDocument> parsed =
        mayWait ? cache_.Find(path, current.Stamp()) : nullptr;
    std::optional<Edit> edit = EditOf(current, changes, parsed.get());
    if (!edit) return false;
    if (edit->unchanged) return true;
    if (!Writable(path, current, opened)) return false;
    TemporaryNames::RemoveStale(path);
    const std::string bytes = edit->bytes;
    WriteOutcome outcome = WriteOutcome::CannotReplace;
    if (Replaceable(current)) {
      outcome = mayWait ? Wait(path, current, std::move(*edit), changes, name, turn)
                        : Replace(path, current, bytes, name);
    }
    const bool waits = mayWait && outcome == WriteOutcome::Done;
    if (outcome == WriteOutcome::CannotReplace) outcome = WriteHere(path, current, bytes);
    cache_.Forget(path);
    if (outcome == WriteOutcome::Raced) {
      // The file the turn was taken on is no longer the one the name names.
      turn.Release();
      continue;
    }
    if (outcome != WriteOutcome::Done) return false;
    if (!waits) return Holds(path, changes, bytes);
    if (batch_.Full()) PlaceBatch();
    return true;
  }
  return false;
}

WriteOutcome ProfileFiles::Wait(const fs::path& path, const FileNow& old, Edit edit,
                                const ProfileChanges& changes, StringView name,
                                SettingsTurn& turn) {
  ProfileBatch::Waiting waiting;
  const WriteOutcome made = Replacement::Make(path, old, edit.bytes, names_, waiting.replacement);
  if (made != WriteOutcome::Done) return made;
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

WriteOutcome ProfileFiles::Replace(const fs::path& path, const FileNow& old,
                                   const std::string& bytes, StringView name) {
  Replacement replacement;
  const WriteOutcome made = Replacement::Make(path, old, bytes, names_, replacement);
  if (made != WriteOutcome::Done) return made;
  if (!replacement.MakeDurable()) return WriteOutcome::Failed;
  const WriteOutcome placed = replacement.PutInPlace(path, old.Stamp(), old.bytes, names_);
  if (placed != WriteOutcome::Done) return placed;
  owed_.Note(path, replacement.Device(), NameOf(path, name));
  return WriteOutcome::Done;
}

bool ProfileFiles::ChangeWaiting(ProfileBatch::Waiting& waiting, const ProfileChanges& changes) {
  ProfileDocument doc = *waiting.doc;
  const std::optional<std::string> bytes = Changed(doc, changes);
  if (!bytes) return false;
  if (*bytes == waiting.doc->Bytes()) return true;
  // A fresh replacement, so that the waiting one stays whole when this one cannot be made.
  FileNow old;
  if (waiting.old.exists) {
    old.found = Found::File;
    if (Sys().stat(waiting.path.c_str(), &old.st) != 0) return false;
  }
  Replacement replacement;
  if (Replacement::Make(waiting.path, old, *bytes, names_, replacement) != WriteOutcome::Done) {
    return false;
  }
  batch_.Renew(waiting, std::move(replacement),
               std::make_shared<const ProfileDocument>(std::move(doc)), bytes->size(), changes);
  return true;
}

void ProfileFiles::PlaceBatch() {
  if (batch_.Empty()) return;
  ProfileBatch::Placed placed = batch_.Place(names_, owed_);
  for (ProfileBatch::Placement& placement : placed.placements) {
    ProfileBatch::Waiting& waiting = placement.waiting;
    cache_.Forget(waiting.path);
    if (placement.outcome == WriteOutcome::Done) {
      waiting.turn.Release();
      continue;
    }
    if (placed.error || placement.outcome == WriteOutcome::Failed ||
        !Apply(waiting.path, waiting.changes, waiting.name, waiting.turn, Placing::Now)) {
      // The file changed meanwhile or cannot be replaced: the changes are made on it as it is
      // now, unless that fails too.
      NoteFailure(waiting.name);
    }
  }
  if (placed.error) std::rethrow_exception(placed.error);
}

void ProfileFiles::NoteFailure(StringView name) {
  if (std::find(failed_.begin(), failed_.end(), name) == failed_.end()) failed_.emplace_back(name);
}

bool ProfileFiles::Commit(std::vector<String>& failedFiles) {
  std::lock_guard calls(calls_);
  PlaceBatch();
  std::vector<String> failed;
  failed.swap(failed_);
  for (String& file : owed_.SyncAll()) {
    if (std::find(failed.begin(), failed.end(), file) == failed.end()) {
      failed.push_back(std::move(file));
    }
  }
  if (failed.empty()) return true;
  failedFiles = std::move(failed);
  return false;
}

}  // namespace platform::posix
