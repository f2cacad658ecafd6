// Which file system a volume carries: the name the volume reports, fetched at the first read and
// kept until the drive letter is assigned again.
#pragma once

#include "base/Object.h"
#include "base/ssText.h"

class TssFileSystem : public TObject {
 public:
  // Assigns the letter; asks the system nothing.
  explicit TssFileSystem(char16_t letter);

  char16_t DriveLetter() const { return FDrive.front(); }
  // The letter upper-cased (a to z only); drops the kept file-system name.
  void SetDriveLetter(char16_t Value);

  // The volume's file-system name, or empty when the volume query fails (asked again next time).
  const String& FileSystemName();

  // Exact, case-sensitive comparisons of FileSystemName.
  bool IsFAT16();
  bool IsFAT32();
  bool IsNTFS();
  bool IsHPFS();

 private:
  String FDrive;
  String FFileSystemName;
};

// The letter with a to z upper-cased; every other character as it is.
char16_t UpperDriveLetter(char16_t letter);
