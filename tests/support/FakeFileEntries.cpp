/*
 * Creates and removes entries in the shared in-memory file system, and on failure leaves a code in
 * the shared error state and returns false. Creation asks the drive first: a missing drive, then
 * its scripted failure, then a name already taken. Only successes reach the logs. The existence
 * checks go through the file system's own queries, so they appear in its Asked log as well.
 */
#include "support/FakeFileEntries.h"

#include "base/ssExcept.h"

namespace {

constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kFileExists = 80;
constexpr uint32_t kAlreadyExists = 183;

}  // namespace

bool FakeFileEntries::CreateNewFile(StringView path) {
  const FakeVolumes::FakeDrive* drive = volumes_.DriveOf(path);
  if (!drive) return errors_.Fail(FakeVolumes::kNoDriveError);
  if (drive->createFileError != 0) return errors_.Fail(drive->createFileError);
  if (files_.FileExists(path) || files_.DirectoryExists(path)) return errors_.Fail(kFileExists);
  files_.AddFile(path);
  createdFiles.emplace_back(path);
  return true;
}

bool FakeFileEntries::EraseFile(StringView path) {
  if (!files_.FileExists(path)) return errors_.Fail(kFileNotFound);
  files_.Remove(path);
  deletedFiles.emplace_back(path);
  return true;
}

bool FakeFileEntries::MakeDirectory(StringView path) {
  const FakeVolumes::FakeDrive* drive = volumes_.DriveOf(path);
  if (!drive) return errors_.Fail(FakeVolumes::kNoDriveError);
  if (drive->throwOnCreateDirectory) throw Exception(u"the device went away");
  if (drive->createDirectoryError != 0) return errors_.Fail(drive->createDirectoryError);
  if (files_.FileExists(path) || files_.DirectoryExists(path)) return errors_.Fail(kAlreadyExists);
  // Logged even when directoryVanishes is set: the call reports success, yet the folder is not
  // there afterwards.
  createdDirectories.emplace_back(path);
  if (!drive->directoryVanishes) files_.AddDirectory(path);
  return true;
}

bool FakeFileEntries::EraseDirectory(StringView path) {
  if (!files_.DirectoryExists(path)) return errors_.Fail(kFileNotFound);
  files_.Remove(path);
  removedDirectories.emplace_back(path);
  return true;
}
