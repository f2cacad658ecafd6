/*
 * Classifies a drive letter when the object is constructed and answers the type questions from the
 * stored result. CheckDriveType starts from the type the system reports and refines it in a fixed
 * order: a CD-ROM drive found to be DVD-RAM is stored as removable, and a removable drive is then
 * tested for being a floppy. The Windows version decides whether the DVD-RAM test runs and which
 * floppy test is used.
 */
#include "drives/ssDriveType.h"

#include <array>

#include "drives/ssFileSystem.h"
#include "env/ssLoadLib.h"
#include "env/ssOSVer.h"
#include "platform/CodePage.h"
#include "platform/Seam.h"
#include "platform/Volumes.h"

namespace {

// The drive-type codes as the class keeps them.
constexpr int32_t kUnknown = platform::DRIVE_UNKNOWN_CODE;
constexpr int32_t kRemovable = platform::DRIVE_REMOVABLE_CODE;
constexpr int32_t kFixed = platform::DRIVE_FIXED_CODE;
constexpr int32_t kRemote = platform::DRIVE_REMOTE_CODE;
constexpr int32_t kCDROM = platform::DRIVE_CDROM_CODE;
constexpr int32_t kRamdisk = platform::DRIVE_RAMDISK_CODE;

platform::IVolumes& Volumes() {
  return platform::Get<platform::IVolumes>();
}

// The family's DVD-RAM test: nonzero for a DVD-RAM drive.
using TIsDVDRAM = int32_t DR4_WINAPI(const char* drive);

// A library loaded by LoadBinFolderLibrary, released on every way out.
class BinFolderLibrary {
 public:
  explicit BinFolderLibrary(StringView fileName) : handle_(LoadBinFolderLibrary(fileName)) {}
  ~BinFolderLibrary() {
    if (handle_ != 0) platform::Get<platform::ILibrary>().Free(handle_);
  }
  // A copy would free the same handle twice.
  BinFolderLibrary(const BinFolderLibrary&) = delete;
  BinFolderLibrary& operator=(const BinFolderLibrary&) = delete;

  platform::LibProc Proc(const char* name) const {
    // Null also when the library did not load, so callers need to test only the address.
    return handle_ != 0 ? platform::Get<platform::ILibrary>().GetProc(handle_, name) : nullptr;
  }

 private:
  platform::LibHandle handle_;
};

// The device-name test of the NT family: the device's first target names a floppy.
bool IsFloppyDevice(char16_t letter) {
  String target;
  if (!Volumes().QueryDosDevice(String(1, letter) + u":", target)) target.clear();
  // Folds A to Z only, which is enough for the search below: "\Device\Floppy0" becomes
  // "\device\floppy0" and matches.
  for (char16_t& c : target) {
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  }
  return target.find(u"floppy") != String::npos;
}

// The DOS device-parameter test of Windows 9x: get device parameters (IOCTL 440Dh, 0860h)
// through VWIN32; the 3.5-inch device types 2, 7 and 9 are floppies.
bool IsFloppyByDeviceParameters(char16_t letter) {
  constexpr uint32_t kDiocDosIoctl = 1;
  constexpr uint32_t kCarryFlag = 1;
  std::array<uint8_t, 256> parameters{};
  platform::TDIOCRegisters registers{};
  // Drives are numbered from 1 here: "A" is 65 and gives 1, C gives 3.
  registers.EBX = static_cast<uint32_t>(UpperDriveLetter(letter)) - 64;
  registers.EDX = static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(parameters.data()));
  registers.ECX = 0x0860;
  registers.EAX = 0x440D;
  // Set beforehand, so a request that leaves the flags untouched reads as failed.
  registers.Flags = kCarryFlag;
  if (!Volumes().VWin32DeviceIoControl(kDiocDosIoctl, registers, parameters)) return false;
  if ((registers.Flags & kCarryFlag) != 0) return false;
  const uint8_t deviceType = parameters[1];
  return deviceType == 2 || deviceType == 7 || deviceType == 9;
}

}  // namespace

TssDriveType::TssDriveType(char16_t letter) {
  CheckDriveType(letter);
}

void TssDriveType::CheckDriveType(char16_t letter) {
  FDriveType = 0;
  FFloppy = false;
  // Must be cleared before IsCDROM is asked below, since that answers true whenever this flag is
  // set.
  FDVDRAM = false;
  FDriveType =
      static_cast<int32_t>(Volumes().DriveType(String(1, UpperDriveLetter(letter)) + u":\\"));
  if (IsCDROM()) {
    FDVDRAM = CheckDVDRAM(letter);
    // The flag keeps IsCDROM true, so a DVD-RAM drive answers yes to both IsCDROM and IsRemovable,
    // and it goes through the floppy test too.
    if (FDVDRAM) FDriveType = kRemovable;
  }
  if (IsRemovable()) FFloppy = CheckFloppy(letter);
}

bool TssDriveType::CheckDVDRAM(char16_t letter) {
  if (!TssOSVer().isAboveWinXP()) return false;
  const BinFolderLibrary library(u"QOR3DVD.DLL");
  const platform::LibProc proc = library.Proc("IsDVDRAM");
  // A missing library or export counts as "not DVD-RAM".
  if (!proc) return false;
  // Held in a variable so that the pointer passed below stays valid during the call; the text is
  // the bare letter, without a colon.
  const AnsiString drive = StringToAnsi(String(1, letter));
  return reinterpret_cast<TIsDVDRAM*>(proc)(drive.c_str()) != 0;
}

bool TssDriveType::CheckFloppy(char16_t letter) {
  return TssOSVer().isWinNT() ? IsFloppyDevice(letter) : IsFloppyByDeviceParameters(letter);
}

bool TssDriveType::IsCDROM() const {
  return FDriveType == kCDROM || FDVDRAM;
}

bool TssDriveType::IsFixed() const {
  return FDriveType == kFixed;
}

bool TssDriveType::IsRemovable() const {
  return FDriveType == kRemovable;
}

bool TssDriveType::IsRemote() const {
  return FDriveType == kRemote;
}

// Decided by exclusion, so CD-ROM drives and RAM disks count as local.
bool TssDriveType::IsLocal() const {
  return FDriveType != kUnknown && FDriveType != kRemote;
}

bool TssDriveType::IsRamdisk() const {
  return FDriveType == kRamdisk;
}

// Also by exclusion: a removable drive that the floppy test did not recognise counts, whatever its
// medium.
bool TssDriveType::IsMODisk() const {
  return IsRemovable() && !IsFloppy();
}
