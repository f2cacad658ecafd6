// One drive letter as a component: existence, readiness (with an optional write check), label,
// file system, type, space, network path and emptiness of its root; setting the volume label and
// handing a removable drive to the family's format library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/ssText.h"
#include "drives/ssDriveType.h"
#include "drives/ssFileSystem.h"
#include "platform/Library.h"
#include "vcl/Classes.h"

class TssDrive : public TComponent {
 public:
  // The drive C, without the write check.
  explicit TssDrive(TComponent* AOwner);
  ~TssDrive() override;

  char16_t DriveLetter() const { return FDrive.front(); }
  // Re-targets the component and classifies the drive again. An exception of the common-folder
  // service passes on; the component then names the new letter without a drive-type classifier
  // and answers the drive-type questions as a drive of unknown type.
  void SetDriveLetter(char16_t Value);
  bool WriteCheck() const { return FWriteCheck; }
  void SetWriteCheck(bool Value) { FWriteCheck = Value; }

  String VolumeLabel();
  int32_t MaxNameLength();
  String FileSystemName();
  int32_t DriveType() const;
  // Bytes free to the calling user and the volume's size as reported to that user; each read
  // runs a fresh readiness check first; 0 when the medium is not usable.
  int64_t FreeSpace();
  int64_t TotalSpace();
  String UNC();
  const String& DriveString() const { return FDrive; }
  // The error code the last readiness check left; 0 when it found none.
  int32_t Error() const { return FError; }

  bool IsFAT16();
  bool IsFAT32();
  bool IsNTFS();
  bool IsHPFS();
  bool IsCDROM() const;
  bool IsDVDRAM() const;
  bool IsFixed() const;
  bool IsRemovable() const;
  bool IsRemote() const;
  bool IsLocal() const;
  bool IsRamdisk() const;
  bool IsMODisk() const;
  bool IsFloppy() const;

  bool IsExist();
  bool IsReady();
  bool IsMediaOK();
  bool IsEmpty();

  bool SetVolLabel(StringView VolumeLabelName);
  void FormatRemovableDisk();
  void FormatRemovableDiskDialog();

 private:
  String Root() const { return FDrive + u"\\"; }
  bool PassesWriteCheck();
  void GetDiskSpace(int64_t& Free, int64_t& Total);
  std::uintptr_t OwnerWindow() const;
  // Loads the format library, calls the export with the owner window (and the drive number when
  // one is given) and unloads it.
  void CallFormatLibrary(const char* ExportName, const int32_t* DriveNumber);

  std::unique_ptr<TssFileSystem> FFileSystem;
  std::unique_ptr<TssDriveType> FDriveType;
  String FDrive;
  int32_t FError = 0;
  TComponent* FOwner;
  bool FWriteCheck = false;
};

// Which drives a walk hands to its handler. Its underlying type is fixed, so a kind outside the
// four is a value the walk handles (it visits nothing), not undefined behaviour.
enum TDriveWalkKind : int32_t { dwAllDrives, dwLocalDrives, dwRemoteDrives, dwFixedDrives };

// Called with the walk's drive, which has just been given the letter it stands at.
using TDriveWalkEvent = std::function<void(TssDrive* drv)>;

// Visits the drive letters A to Z and hands each existing drive of the chosen kind to
// OnFoundDrive, until the letters run out or the handler calls Stop.
class TssDriveWalk : public TComponent {
 public:
  // Fixed drives, floppies left out.
  explicit TssDriveWalk(TComponent* AOwner);

  TDriveWalkKind DriveKind() const { return FDriveKind; }
  void SetDriveKind(TDriveWalkKind Value) { FDriveKind = Value; }
  // Floppy drives are handed over too, for dwAllDrives and dwLocalDrives.
  bool IncludeFloppy() const { return FIncludeFloppy; }
  void SetIncludeFloppy(bool Value) { FIncludeFloppy = Value; }
  const TDriveWalkEvent& OnFoundDrive() const { return FOnFoundDrive; }
  void SetOnFoundDrive(TDriveWalkEvent Value) { FOnFoundDrive = std::move(Value); }
  // The current or last walk was stopped by its handler.
  bool StopFlag() const { return FStopFlag; }

  // One walk from A. An exception of the handler, or of the classification of a letter, ends it
  // and passes on.
  void Execute();
  // For the handler: the walk ends as soon as the handler returns.
  void Stop() { FStopFlag = true; }

 private:
  bool IsSelected(const TssDrive& drive) const;
  void DoFoundDrive(TssDrive* drv);

  TDriveWalkEvent FOnFoundDrive;
  TDriveWalkKind FDriveKind;
  bool FIncludeFloppy;
  bool FStopFlag = false;
};

// `prefix` followed by eight upper-case hexadecimal digits of the process's pseudo-random
// generator, reseeded from the clock and the thread id: the first such name that is neither an
// existing file nor an existing folder, else the last of 100 names formed.
String MakeUniqueName(StringView prefix);

// The address of "GetDiskFreeSpaceExW" that the drive module looked up in "KERNEL32.DLL" when
// the program started; null where the system lacks it.
extern platform::LibProc GetDiskFreeSpaceExEntry;
