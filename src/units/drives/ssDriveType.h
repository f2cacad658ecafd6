// What kind of drive a letter names: the Windows drive-type code, with floppy drives told apart
// from the other removable drives (MO disks) and DVD-RAM drives found among the CD-ROM drives
// through the family's DVD-RAM library. Classified once, at construction.
#pragma once

#include <cstdint>

#include "base/Object.h"

class TssDriveType : public TObject {
 public:
  // Classifies the letter. Only an exception of the common-folder service, raised while the
  // DVD-RAM library is looked for, leaves it.
  explicit TssDriveType(char16_t letter);

  int32_t DriveType() const { return FDriveType; }
  // Changes the code alone; the floppy and DVD-RAM flags keep their values.
  void SetDriveType(int32_t Value) { FDriveType = Value; }

  bool IsCDROM() const;
  bool IsDVDRAM() const { return FDVDRAM; }
  bool IsFixed() const;
  bool IsRemovable() const;
  bool IsRemote() const;
  bool IsLocal() const;
  bool IsRamdisk() const;
  bool IsFloppy() const { return FFloppy; }
  bool IsMODisk() const;

 private:
  void CheckDriveType(char16_t letter);
  static bool CheckDVDRAM(char16_t letter);
  static bool CheckFloppy(char16_t letter);

  int32_t FDriveType = 0;
  bool FFloppy = false;
  bool FDVDRAM = false;
};
