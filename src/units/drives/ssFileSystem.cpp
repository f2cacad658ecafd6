/*
 * Keeps a drive as its upper-cased letter and a colon, and asks the volume for its file-system
 * name when that is first needed. The predicates all go through FileSystemName, so the first one
 * called makes the query and later ones compare the kept text. Assigning a letter clears that
 * text.
 */
#include "drives/ssFileSystem.h"

#include "platform/Seam.h"
#include "platform/Volumes.h"

char16_t UpperDriveLetter(char16_t letter) {
  return letter >= u'a' && letter <= u'z' ? char16_t(letter - u'a' + u'A') : letter;
}

TssFileSystem::TssFileSystem(char16_t letter) {
  SetDriveLetter(letter);
}

void TssFileSystem::SetDriveLetter(char16_t Value) {
  FDrive = String(1, UpperDriveLetter(Value)) + u":";
  FFileSystemName.clear();
}

const String& TssFileSystem::FileSystemName() {
  // Empty text doubles as "not known yet".
  if (FFileSystemName.empty()) {
    platform::TVolumeInformation info;
    // The volume is named by its root, so "C:" becomes "C:\" here.
    if (platform::Get<platform::IVolumes>().VolumeInformation(FDrive + u"\\", info)) {
      // The name as a buffer of MAX_PATH_LENGTH characters holds it: up to its first NUL.
      String name = info.FileSystemName.substr(0, info.FileSystemName.find(u'\0'));
      if (name.size() > platform::MAX_PATH_LENGTH) name.resize(platform::MAX_PATH_LENGTH);
      FFileSystemName = std::move(name);
    }
  }
  return FFileSystemName;
}

bool TssFileSystem::IsFAT16() {
  return FileSystemName() == u"FAT";
}

bool TssFileSystem::IsFAT32() {
  return FileSystemName() == u"FAT32";
}

bool TssFileSystem::IsNTFS() {
  return FileSystemName() == u"NTFS";
}

bool TssFileSystem::IsHPFS() {
  return FileSystemName() == u"HPFS";
}
