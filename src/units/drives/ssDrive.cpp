/*
 * Answers questions about one drive letter through the platform's volume, file and error services,
 * and walks the letters A to Z. SetDriveLetter rebuilds the file-system and drive-type helpers
 * that many queries delegate to. A space query passes through IsMediaOK to IsReady, which clears
 * and refills the shared FError and may run the write check, so Error() tells of the latest such
 * check. A walk re-targets one TssDrive for each letter, so a handler must read what it needs
 * before it returns.
 */
#include "drives/ssDrive.h"

#include "env/ssComFolder.h"
#include "env/ssDll.h"
#include "env/ssOSVer.h"
#include "platform/Clocks.h"
#include "platform/ErrorState.h"
#include "platform/FileEntries.h"
#include "platform/FileSystem.h"
#include "platform/FolderListing.h"
#include "platform/Seam.h"
#include "platform/Volumes.h"
#include "platform/WinError.h"
#include "vcl/Controls.h"

namespace {

namespace winerror = platform::winerror;

// The unit keeps error codes signed, as its interface gives them.
constexpr int32_t Signed(uint32_t code) {
  return static_cast<int32_t>(code);
}

constexpr uint32_t kProbeWaitMs = 100;

platform::IVolumes& Volumes() {
  return platform::Get<platform::IVolumes>();
}
platform::IErrorState& ErrorState() {
  return platform::Get<platform::IErrorState>();
}
platform::IClocks& Clocks() {
  return platform::Get<platform::IClocks>();
}
platform::IFileEntries& FileEntries() {
  return platform::Get<platform::IFileEntries>();
}

// "KERNEL32.DLL" held from start-up to shut-down for the address of GetDiskFreeSpaceExW. Loading
// and looking up answer a null handle when they fail; neither throws.
const platform::UniqueLibrary kernel32(  // NOLINT(cert-err58-cpp)
    platform::ILibrary::Native(), platform::ILibrary::Native().Load(u"KERNEL32.DLL"));

// The process's pseudo-random generator: a 32-bit linear congruential sequence.
uint32_t RandSeed = 0;

// Unsigned arithmetic wraps modulo 2^32, which the sequence relies on: a seed of 0 gives 1, then
// 08088406.
uint32_t NextRandom32() {
  RandSeed = RandSeed * 0x08088405u + 1u;
  return RandSeed;
}

// Fills the digits from the right and leaves the leading zeros in place, so the length is fixed:
// 0x1A2B becomes "00001A2B".
String Hex8(uint32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  String text(8, u'0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// Text up to its first NUL.
String UpToNul(const String& text) {
  // Without a NUL, find answers npos and substr then takes the whole text.
  return text.substr(0, text.find(u'\0'));
}

// The process error mode switched for the scope and restored on every way out.
class ScopedErrorMode {
 public:
  explicit ScopedErrorMode(uint32_t mode) : previous_(ErrorState().SetErrorMode(mode)) {}
  ~ScopedErrorMode() { ErrorState().SetErrorMode(previous_); }
  // A copy would restore the mode a second time, when its own scope ends.
  ScopedErrorMode(const ScopedErrorMode&) = delete;
  ScopedErrorMode& operator=(const ScopedErrorMode&) = delete;

 private:
  uint32_t previous_;
};

// Creates the probe file and removes it again: 0, or the code of the failed creation. A file
// that already exists is neither opened nor removed.
int32_t ProbeWriteFile(const String& name) {
  // The error code is read straight after the failed creation, before another system call can
  // replace it.
  if (!FileEntries().CreateNewFile(name)) return static_cast<int32_t>(ErrorState().LastError());
  Clocks().Sleep(kProbeWaitMs);
  FileEntries().EraseFile(name);
  return 0;
}

using TssFmtDisk = int32_t DR4_WINAPI(void* window, int32_t drive);
using TssFmtDlg = int32_t DR4_WINAPI(void* window);

}  // namespace

// Must stay below kernel32: dynamic initialisation follows the order of definition within a source
// file, so the library is loaded before its export is looked up.
platform::LibProc GetDiskFreeSpaceExEntry =  // NOLINT(cert-err58-cpp): see kernel32
    kernel32.Proc("GetDiskFreeSpaceExW");

String MakeUniqueName(StringView prefix) {
  platform::IClocks& clocks = Clocks();
  int64_t counter = 0;
  // The low 32 bits of the performance counter are enough for a seed; the tick count stands in
  // when there is no counter.
  const uint32_t clock =
      clocks.PerformanceCounter(counter) ? static_cast<uint32_t>(counter) : clocks.TickCount();
  // The thread id sets apart two threads that read the same clock value.
  RandSeed = clock + clocks.CurrentThreadId();
  String name;
  // The test holds only for the moment it is made, and after 100 attempts the last name is
  // returned even if it is taken. Callers therefore need a creation that refuses existing names,
  // as CreateNewFile does in ProbeWriteFile.
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = String(prefix) + Hex8(NextRandom32());
    if (!platform::Get<platform::IFileSystem>().FileExists(name) && !DirectoryExists(name)) break;
  }
  return name;
}

TssDrive::TssDrive(TComponent* AOwner) : TComponent(AOwner), FOwner(AOwner) {
  SetDriveLetter(u'C');
  FWriteCheck = false;
}

TssDrive::~TssDrive() = default;

void TssDrive::SetDriveLetter(char16_t Value) {
  FDrive = String(1, UpperDriveLetter(Value)) + u":";
  FFileSystem = std::make_unique<TssFileSystem>(Value);
  // Dropped before the new one is built: if the constructor throws, the assignment below never
  // happens, and the classifier of the previous letter would otherwise go on answering for the new
  // one.
  FDriveType.reset();
  FDriveType = std::make_unique<TssDriveType>(Value);
}

String TssDrive::VolumeLabel() {
  platform::TVolumeInformation info;
  return Volumes().VolumeInformation(Root(), info) ? UpToNul(info.VolumeName) : String();
}

int32_t TssDrive::MaxNameLength() {
  platform::TVolumeInformation info;
  return Volumes().VolumeInformation(Root(), info) ? static_cast<int32_t>(info.MaxComponentLength)
                                                   : 0;
}

String TssDrive::FileSystemName() {
  return FFileSystem->FileSystemName();
}

int32_t TssDrive::DriveType() const {
  return FDriveType ? FDriveType->DriveType() : int32_t{platform::DRIVE_UNKNOWN_CODE};
}

int64_t TssDrive::FreeSpace() {
  int64_t free = 0, total = 0;
  GetDiskSpace(free, total);
  return free;
}

int64_t TssDrive::TotalSpace() {
  int64_t free = 0, total = 0;
  GetDiskSpace(free, total);
  return total;
}

String TssDrive::UNC() {
  String remote;
  // The call answers an error code, so 0 is success; a failure gives an empty path.
  if (Volumes().NetConnection(FDrive, remote) != 0) return String();
  remote = UpToNul(remote);
  // The system answers into a buffer of MAX_PATH_LENGTH characters with its NUL.
  return remote.size() < platform::MAX_PATH_LENGTH ? remote : String();
}

bool TssDrive::IsFAT16() {
  return FFileSystem->IsFAT16();
}
bool TssDrive::IsFAT32() {
  return FFileSystem->IsFAT32();
}
bool TssDrive::IsNTFS() {
  return FFileSystem->IsNTFS();
}
bool TssDrive::IsHPFS() {
  return FFileSystem->IsHPFS();
}

// Without a classifier (its construction raised) the drive counts as one of unknown type.
bool TssDrive::IsCDROM() const {
  return FDriveType && FDriveType->IsCDROM();
}
bool TssDrive::IsDVDRAM() const {
  return FDriveType && FDriveType->IsDVDRAM();
}
bool TssDrive::IsFixed() const {
  return FDriveType && FDriveType->IsFixed();
}
bool TssDrive::IsRemovable() const {
  return FDriveType && FDriveType->IsRemovable();
}
bool TssDrive::IsRemote() const {
  return FDriveType && FDriveType->IsRemote();
}
bool TssDrive::IsLocal() const {
  return FDriveType && FDriveType->IsLocal();
}
bool TssDrive::IsRamdisk() const {
  return FDriveType && FDriveType->IsRamdisk();
}
bool TssDrive::IsMODisk() const {
  return FDriveType && FDriveType->IsMODisk();
}
bool TssDrive::IsFloppy() const {
  return FDriveType && FDriveType->IsFloppy();
}

bool TssDrive::IsExist() {
  const char16_t letter = DriveLetter();
  // Keeps the shift below within 0 to 25; a letter outside A to Z could give a negative or too
  // large shift count, which is undefined.
  if (letter < u'A' || letter > u'Z') return false;
  // Bit 0 stands for A. With C and D present the mask is 0x0C; for C it is shifted by 2 to 3,
  // whose lowest bit is 1.
  return (Volumes().LogicalDrives() >> (letter - u'A') & 1u) != 0;
}

bool TssDrive::IsReady() {
  FError = 0;
  if (!IsExist()) {
    // A missing drive is reported through the system's last error only; FError stays 0, so a
    // caller must look at the result as well as at Error().
    ErrorState().SetLastError(winerror::kInvalidDrive);
    return false;
  }
  bool ready = true;
  platform::TVolumeInformation info;
  if (!Volumes().VolumeInformation(Root(), info)) {
    FError = static_cast<int32_t>(ErrorState().LastError());
    // Only these two codes make the drive not ready. After another failure the drive still counts
    // as ready but FError keeps the code, and IsMediaOK then turns it down.
    ready = FError != Signed(winerror::kNotReady) && FError != Signed(winerror::kNoMediaInDrive);
  }
  if (ready && FWriteCheck) ready = PassesWriteCheck();
  return ready;
}

// Tries to create something in the root and removes it again. Changes FError only when it records
// a write fault, so a code left by the volume query survives a passed check.
bool TssDrive::PassesWriteCheck() {
  const bool aboveXP = TssOSVer().isAboveWinXP();
  // Keeps the system from showing its critical-error box while the probes touch the medium; the
  // destructor restores the mode on each return below.
  const ScopedErrorMode errorMode(platform::SEM_FAILCRITICALERRORS_MODE);
  const String probeFile = MakeUniqueName(Root());
  if (aboveXP && IsNTFS()) {
    const String probeDirectory = MakeUniqueName(Root());
    if (FileEntries().MakeDirectory(probeDirectory)) {
      Clocks().Sleep(kProbeWaitMs);
      const bool exists = DirectoryExists(probeDirectory);
      if (exists) FileEntries().EraseDirectory(probeDirectory);
      return exists;
    }
    // Reached when no directory could be made. Here only write protection, or denied access on a
    // remote drive, fails the check; denied access on a local NTFS drive passes.
    const int32_t code = ProbeWriteFile(probeFile);
    if (code == Signed(winerror::kWriteProtect) ||
        (code == Signed(winerror::kAccessDenied) && IsRemote())) {
      FError = Signed(winerror::kWriteFault);
      return false;
    }
    return true;
  }
  // Away from NTFS above XP the rule is stricter: whatever the code, a failed creation is a write
  // fault.
  if (ProbeWriteFile(probeFile) == 0) return true;
  FError = Signed(winerror::kWriteFault);
  return false;
}

// Stricter than IsReady, which lets a drive pass with an error code other than the two for a
// missing medium.
bool TssDrive::IsMediaOK() {
  return IsReady() && FError == 0;
}

void TssDrive::GetDiskSpace(int64_t& Free, int64_t& Total) {
  Free = 0;
  Total = 0;
  if (!IsMediaOK()) return;
  const TssOSVer os;
  // Where the entry point is missing the cluster form answers, as it does on Windows 95.
  if ((os.isWinNT() || os.isWin98() || os.isOSR2()) && GetDiskFreeSpaceExEntry) {
    uint64_t available = 0, total = 0, totalFree = 0;
    if (Volumes().CallGetDiskFreeSpaceEx(GetDiskFreeSpaceExEntry, Root(), available, total,
                                         totalFree)) {
      // The figure available to the calling user is taken, which quotas can make smaller than the
      // volume's total free space.
      Free = static_cast<int64_t>(available);
      Total = static_cast<int64_t>(total);
    }
    // Returns even when the call failed, leaving both results 0; the cluster form is not a second
    // try.
    return;
  }
  uint32_t sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  if (Volumes().DiskFreeSpace(Root(), sectorsPerCluster, bytesPerSector, freeClusters,
                              totalClusters)) {
    // Widened before multiplying, since the products outgrow 32 bits: 8 sectors of 512 bytes make
    // 4096, and 2,000,000 such clusters make 8,192,000,000 bytes.
    const int64_t cluster = int64_t{sectorsPerCluster} * int64_t{bytesPerSector};
    Free = int64_t{freeClusters} * cluster;
    Total = int64_t{totalClusters} * cluster;
  }
}

bool TssDrive::IsEmpty() {
  platform::TFindEntry entry;
  const platform::UniqueFind find(String(1, DriveLetter()) + u":\\*.*", entry);
  // A search that cannot start counts as an empty drive.
  if (!find) return true;
  // Opening the search has already filled the first entry, so it is examined before Next is
  // called. One file, or one folder other than "." and "..", settles the answer.
  do {
    const bool directory = (entry.Attributes & platform::FILE_ATTRIBUTE_DIRECTORY_BIT) != 0;
    if (!directory || (entry.Name != u"." && entry.Name != u"..")) return false;
  } while (find.Next(entry));
  return true;
}

bool TssDrive::SetVolLabel(StringView VolumeLabelName) {
  if (!IsExist()) return false;
  return Volumes().SetLabel(Root(), VolumeLabelName);
}

std::uintptr_t TssDrive::OwnerWindow() const {
  // The cast gives null both for no owner and for an owner that is not a windowed control; the
  // library then gets a null window.
  auto* control = dynamic_cast<TWinControl*>(FOwner);
  return control ? control->Handle() : 0;
}

void TssDrive::CallFormatLibrary(const char* ExportName, const int32_t* DriveNumber) {
  auto library = std::make_unique<TssDll>(this);
  library->SetDllName(u"qor3fmt.DLL");
  if (library->Load()) {
    // Nothing is reported when the library or the export is missing; the call simply does nothing.
    if (const platform::LibProc proc = library->GetFuncAddress(ExportName)) {
      void* window = reinterpret_cast<void*>(OwnerWindow());
      // A pointer tells "no drive number" from drive A, whose number is 0. The choice also picks
      // the signature, so the export named must match it.
      if (DriveNumber) {
        platform::As<TssFmtDisk>(proc)(window, *DriveNumber);
      } else {
        platform::As<TssFmtDlg>(proc)(window);
      }
    }
  }
  library->Unload();
}

void TssDrive::FormatRemovableDisk() {
  if (DriveType() != int32_t{platform::DRIVE_REMOVABLE_CODE}) return;
  // Zero-based: A gives 0, B gives 1.
  const int32_t driveNumber = DriveLetter() - u'A';
  CallFormatLibrary("ssFmtDisk", &driveNumber);
}

void TssDrive::FormatRemovableDiskDialog() {
  CallFormatLibrary("ssFmtDlg", nullptr);
}

TssDriveWalk::TssDriveWalk(TComponent* AOwner) : TComponent(AOwner) {
  FDriveKind = dwFixedDrives;
  FIncludeFloppy = false;
}

void TssDriveWalk::Execute() {
  // Cleared at the start, so a Stop from an earlier run, or one made before Execute, does not end
  // this walk.
  FStopFlag = false;
  // The drive serves this run and stays owned by the walk until the walk is destroyed.
  auto* drive = new TssDrive(this);
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    // Must come before IsExist, which reads the letter from the drive. Letters without a drive are
    // thus classified too.
    drive->SetDriveLetter(letter);
    if (!drive->IsExist()) continue;
    if (!IsSelected(*drive)) continue;
    DoFoundDrive(drive);
    // Looked at only after the handler returns; the flag stays set so that StopFlag can tell a
    // stopped walk from a finished one.
    if (FStopFlag) return;
  }
}

bool TssDriveWalk::IsSelected(const TssDrive& drive) const {
  // Matters for the first two kinds only: the floppy test is made just for removable drives, so
  // remote and fixed drives never carry the mark.
  const bool floppyLeftOut = drive.IsFloppy() && !FIncludeFloppy;
  switch (FDriveKind) {
    case dwAllDrives:
      return !floppyLeftOut;
    case dwLocalDrives:
      return drive.IsLocal() && !floppyLeftOut;
    case dwRemoteDrives:
      return drive.IsRemote();
    case dwFixedDrives:
      return drive.IsFixed();
  }
  return false;
}

void TssDriveWalk::DoFoundDrive(TssDrive* drv) {
  // Calling an empty std::function would throw, so a walk without a handler just runs through the
  // letters.
  if (FOnFoundDrive) FOnFoundDrive(drv);
}
