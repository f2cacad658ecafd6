#include "unixio/ProfileBatch.h"

#include <fcntl.h>

#include <algorithm>

#include "portable/NameCase.h"
#include "unixio/SystemCalls.h"

namespace platform::posix {

void OwedSyncs::Note(const std::filesystem::path& placed, dev_t device, StringView name) {
  const auto [owed, first] = owed_.try_emplace(device);
  owed->second.files.emplace_back(name);
  if (first) {
    owed->second.any = FileDescriptor(Restarted(
        [&] { return Sys().open(placed.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0); }));
    if (!owed->second.any.valid()) owed->second.error = errno;
  }
}

std::vector<FailedWrite> OwedSyncs::SyncAll() {
  std::map<dev_t, Owed> owed;
  owed.swap(owed_);
  // One sync of each file system writes its journal, renames and all, in one go; syncing the
  // folders one by one would flush the disk's cache once per folder.
  std::vector<FailedWrite> failed;
  for (auto& [device, fileSystem] : owed) {
    if (fileSystem.any.valid() &&
        Restarted([&any = fileSystem.any] { return Sys().syncfs(any.get()); }) == 0) {
      continue;
    }
    const WriteResult unsynced =
        WriteResult::Failure(fileSystem.any.valid() ? errno : fileSystem.error);
    for (String& file : fileSystem.files) failed.push_back({std::move(file), unsynced});
  }
  return failed;
}

ProfileBatch::Waiting* ProfileBatch::Find(const std::filesystem::path& path, const FileStamp& now) {
  // A file is known by what it is, whatever path reaches it, and only while it is as it was
  // read: a device and inode alone may name another file by now (moved there, or made anew
  // with an inode number freed meanwhile), or this one changed by another program. A new one
  // is known by its folder and its name, compared as Windows compares names.
  const auto found = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) {
    if (now.exists) return w.old == now;
    return !w.old.exists && w.path.parent_path() == path.parent_path() &&
           SameName(Utf8ToString(w.path.filename().string()),
                    Utf8ToString(path.filename().string()));
  });
  return found == waiting_.end() ? nullptr : &*found;
}

void ProfileBatch::Add(Waiting waiting) {
  bytes_ += waiting.bytes;
  waiting_.push_back(std::move(waiting));
}

void ProfileBatch::Renew(Waiting& waiting, Replacement replacement,
                         std::shared_ptr<const ProfileDocument> doc, size_t bytes,
                         const ProfileChanges& more) {
  bytes_ = bytes_ - waiting.bytes + bytes;
  waiting.replacement = std::move(replacement);
  waiting.doc = std::move(doc);
  waiting.bytes = bytes;
  waiting.changes.insert(waiting.changes.end(), more.begin(), more.end());
}

std::vector<WriteResult> ProfileBatch::MakeDurable() const {
  std::map<dev_t, bool> synced;
  std::vector<WriteResult> durable;
  for (const Waiting& waiting : waiting_) {
    const int fd = waiting.replacement.Fd();
    const auto [fileSystem, first] = synced.try_emplace(waiting.replacement.Device(), false);
    if (first) fileSystem->second = Restarted([&] { return Sys().syncfs(fd); }) == 0;
    durable.push_back(fileSystem->second ? WriteResult(WriteOutcome::Done)
                                         : waiting.replacement.MakeDurable());
  }
  return durable;
}

ProfileBatch::Placed ProfileBatch::Place(TemporaryNames& names, OwedSyncs& owed) {
  std::vector<Waiting> batch;
  std::vector<WriteResult> durable;
  Placed result;
  try {
    durable = MakeDurable();
  } catch (...) {
    result.error = std::current_exception();
    durable.assign(waiting_.size(), WriteResult::Failure(ECANCELED));
  }
  batch.swap(waiting_);
  bytes_ = 0;
  result.placements.reserve(batch.size());
  for (size_t i = 0; i < batch.size(); ++i) {
    Placement& placement = result.placements.emplace_back();
    placement.waiting = std::move(batch[i]);
    Waiting& waiting = placement.waiting;
    if (result.error || !durable[i].Done()) {
      waiting.replacement.Discard();
      if (!result.error) placement.result = durable[i];
      continue;
    }
    try {
      placement.result =
          waiting.replacement.PutInPlace(waiting.path, waiting.old, waiting.original, names);
      if (placement.result.Done()) {
        owed.Note(waiting.path, waiting.replacement.Device(), waiting.name);
      }
    } catch (...) {
      // What was not placed is not written; the caller says so.
      result.error = std::current_exception();
      waiting.replacement.Discard();
      placement.result = WriteResult::Failure(ECANCELED);
    }
  }
  return result;
}

}  // namespace platform::posix
