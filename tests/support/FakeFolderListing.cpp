/*
 * Hands out a drive's scripted root entries one by one under numbered handles, with failures left
 * in the shared error state.
 */
#include "support/FakeFolderListing.h"

namespace {

constexpr uint32_t kNoMoreFiles = 18;

}  // namespace

platform::FindHandle FakeFolderListing::FindFirst(StringView pattern, platform::TFindEntry& entry) {
  patterns.emplace_back(pattern);
  const FakeVolumes::FakeDrive* drive = volumes_.DriveOf(pattern);
  if (!drive || drive->rootEntries.empty()) {
    errors_.SetLastError(drive ? drive->listError : FakeVolumes::kNoDriveError);
    return 0;
  }
  const platform::FindHandle handle = nextListing_++;
  // Holds a copy of the entries, so later changes to the drive do not alter an open listing; the
  // index starts at 1 because entry 0 is returned right here.
  listings_[handle] = {drive->rootEntries, 1};
  entry = drive->rootEntries.front();
  ++openListings;
  return handle;
}

bool FakeFolderListing::FindNext(platform::FindHandle find, platform::TFindEntry& entry) {
  auto& [entries, next] = listings_.at(find);
  if (next >= entries.size()) return errors_.Fail(kNoMoreFiles);
  entry = entries[next++];
  return true;
}

void FakeFolderListing::FindClose(platform::FindHandle find) {
  listings_.erase(find);
  --openListings;
}
