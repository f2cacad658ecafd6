// Volumes and drives of the Wine prefix, answered as Wine answers a program running in it.
//
// A drive is a dosdevices/<letter>: link in lower case. Its type comes from the file-system magic
// of its root (network, CD and in-kernel pseudo file systems), else from the prefix's
// HKLM\Software\Wine\Drives value of the letter, else A: and B: are removable and the rest fixed;
// a root that cannot be opened has no root directory, unless the drive is one of removable media
// (floppy or CD-ROM), which keeps its type. A plain folder named "<letter>:" is no drive, but its
// root opens as a fixed disk's. The volume's file-system name, flags and component length follow
// the registry value alone (CD-ROM or not); its label and serial come from the root's
// ".windows-label" and ".windows-serial" files. A device entry "<letter>::" that is a file hands
// the volume query to the drive holding that file. Free space is counted in clusters of 4096
// bytes (2048 where the file system's block is 2048), as Wine counts it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Volumes.h"
#include "platform/WinError.h"
#include "portable/ErrnoCodes.h"
#include "posix/BuiltinModules.h"
#include "posix/LastError.h"
#include "posix/PrefixRegistry.h"
#include "unixio/SystemCalls.h"
#include "unixio/UnixFile.h"
#include "wineprefix/PrefixPaths.h"
#include "wineprefix/WineDrives.h"
#include "wineprefix/WinePrefix.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

namespace winerror = platform::winerror;

char16_t UpperLetter(char16_t c) {
  return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

// The upper-case drive letter of "X:" followed by nothing or, where `root` allows it, one
// separator; none for anything else.
std::optional<char16_t> LetterOf(StringView name, bool root) {
  if (name.size() < 2 || name[1] != u':') return std::nullopt;
  const char16_t letter = UpperLetter(name[0]);
  if (letter < u'A' || letter > u'Z') return std::nullopt;
  if (name.size() == 2) return letter;
  if (root && name.size() == 3 && (name[2] == u'\\' || name[2] == u'/')) return letter;
  return std::nullopt;
}

// The kind of device Wine's mount manager gives a drive, from the prefix's registry.
enum class DeviceKind { Default, Hd, Floppy, Network, CdRom, Ramdisk };

DeviceKind RegistryKind(char16_t letter) {
  const posix::PrefixKey drives(u"Software\\Wine\\Drives");
  const auto value = drives.Text(String(1, letter) + u":");
  if (!value) return DeviceKind::Default;
  static constexpr std::pair<const char16_t*, DeviceKind> kKinds[] = {
      {u"hd", DeviceKind::Hd},           {u"floppy", DeviceKind::Floppy},
      {u"network", DeviceKind::Network}, {u"cdrom", DeviceKind::CdRom},
      {u"ramdisk", DeviceKind::Ramdisk},
  };
  for (const auto& [name, kind] : kKinds) {
    if (SameTextAscii(*value, name)) return kind;
  }
  return DeviceKind::Default;
}

uint32_t TypeOfKind(DeviceKind kind, char16_t letter) {
  switch (kind) {
    case DeviceKind::Hd:
      return DRIVE_FIXED_CODE;
    case DeviceKind::Floppy:
      return DRIVE_REMOVABLE_CODE;
    case DeviceKind::Network:
      return DRIVE_REMOTE_CODE;
    case DeviceKind::CdRom:
      return DRIVE_CDROM_CODE;
    case DeviceKind::Ramdisk:
      return DRIVE_RAMDISK_CODE;
    case DeviceKind::Default:
      break;
  }
  return letter <= u'B' ? DRIVE_REMOVABLE_CODE : DRIVE_FIXED_CODE;
}

// The drive type that the file-system magic of a root decides by itself; 0 when it leaves it.
uint32_t TypeOfMagic(unsigned long magic) {
  switch (magic) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x564C:      // NCP
      return DRIVE_REMOTE_CODE;
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
    case 0x9FA1:      // openprom, which Wine counts among the CD file systems
      return DRIVE_CDROM_CODE;
    case 0x9FA0:  // proc
    case 0x1373:  // devfs
      return DRIVE_RAMDISK_CODE;
    default:
      return 0;
  }
}

// The root of drive `letter` opened and asked for its file-system figures: 0, or the errno of
// the failure. A root that cannot even be looked up (no entry, a dangling link, a link loop, a
// folder on the way that cannot be searched) is ENOENT: to Wine its path is not found.
int StatRoot(char16_t letter, struct statfs& figures) {
  const auto entry = posix::DriveEntry(letter);
  if (!entry || !posix::FileType(*entry)) return ENOENT;
  const posix::FileDescriptor root = posix::OpenFile(*entry, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!root.valid()) return errno;
  return posix::Sys().fstatfs(root.get(), &figures) == 0 ? 0 : errno;
}

uint32_t DriveTypeOf(char16_t letter) {
  const bool drive = posix::DriveLink(letter).has_value();
  struct statfs figures {};
  if (StatRoot(letter, figures) != 0) {
    if (!drive) return DRIVE_NO_ROOT_DIR_CODE;
    // A drive of removable media without a medium is still that drive.
    const uint32_t type = TypeOfKind(RegistryKind(letter), letter);
    return type == DRIVE_REMOVABLE_CODE || type == DRIVE_CDROM_CODE ? type : DRIVE_NO_ROOT_DIR_CODE;
  }
  if (const uint32_t type = TypeOfMagic(static_cast<unsigned long>(figures.f_type))) return type;
  // Wine's drive settings are for its drives; a folder that is no link is a fixed disk.
  return drive ? TypeOfKind(RegistryKind(letter), letter) : DRIVE_FIXED_CODE;
}

// One line of the mount table: the mounted device and where it is mounted.
struct Mount {
  std::string device;
  fs::path point;
};

// The mount table's fields undo the octal escapes of blanks and backslashes.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
        out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::vector<Mount> MountTable() {
  posix::FileDescriptor table = posix::OpenFile("/etc/mtab", O_RDONLY | O_CLOEXEC);
  if (!table.valid()) table = posix::OpenFile("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
  std::vector<Mount> mounts;
  if (!table.valid()) return mounts;
  posix::LineReader lines(table.get());
  std::string line;
  while (lines.Next(line)) {
    std::istringstream fields(line);
    std::string device, point;
    if (fields >> device >> point) mounts.push_back({Unescape(device), Unescape(point)});
  }
  return mounts;
}

// The mount whose mount point the drive's root is itself (the last one mounted there).
std::optional<Mount> MountAtRoot(const std::vector<Mount>& mounts, const fs::path& root) {
  std::optional<Mount> found;
  for (const Mount& mount : mounts) {
    if (mount.point == root) found = mount;
  }
  return found;
}

// Wine reads a volume mounted from a readable block device through that device and, failing
// to recognise it, answers ERROR_INVALID_FUNCTION; an unreadable device leaves the file rules.
bool ReadableBlockDevice(const std::string& device) {
  struct stat status {};
  if (posix::Sys().stat(device.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) return false;
  return posix::OpenFile(device, O_RDONLY | O_CLOEXEC).valid();
}

// The start of a file of the drive root, as far as it could be read; empty when it is missing,
// unreadable or no regular file (a FIFO there is never waited on).
std::string ReadSmallFile(const fs::path& file) {
  std::string content;
  const posix::FileDescriptor fd =
      posix::OpenFile(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat st {};
  if (fd.valid() && posix::Sys().fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    static_cast<void>(posix::ReadUpTo(fd.get(), 4096, content));
  }
  return content;
}

// ".windows-label": UTF-8 up to the first NUL, trailing blanks and line ends removed.
String LabelOf(const fs::path& root) {
  std::string label = ReadSmallFile(root / ".windows-label");
  label = label.substr(0, label.find('\0'));
  while (!label.empty() && (label.back() == ' ' || label.back() == '\r' || label.back() == '\n')) {
    label.pop_back();
  }
  return Utf8ToString(label);
}

// ".windows-serial" read as C's strtoul reads hexadecimal text into 32 bits: blanks, a sign and
// "0x" accepted, digits up to the first other character, overflow giving FFFFFFFF. 0 when the
// file is missing or holds no number.
uint32_t SerialFileValue(const fs::path& root) {
  const std::string text = ReadSmallFile(root / ".windows-serial");
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
    i += 2;
  }
  uint64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    value = value * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    if (value > 0xFFFFFFFFu) overflow = true;
    if (overflow) value = 0xFFFFFFFFu;
  }
  if (overflow) return 0xFFFFFFFFu;
  const uint32_t result = static_cast<uint32_t>(value);
  return negative ? static_cast<uint32_t>(0u - result) : result;
}

// The serial Wine makes up: the letter in the top byte. A root that is itself the mount point
// of a device file takes the lowest letter whose root is that same mount point; one of a file
// system without a device (tmpfs, proc) keeps its own.
uint32_t DefaultSerial(char16_t letter, const std::optional<fs::path>& root,
                       const std::vector<Mount>& mounts) {
  char16_t owner = letter;
  const auto mount = root ? MountAtRoot(mounts, *root) : std::nullopt;
  if (mount && mount->device.starts_with('/')) {
    for (char16_t other = u'A'; other < letter; ++other) {
      if (posix::DriveLink(other) && posix::DriveRoot(other) == root) {
        owner = other;
        break;
      }
    }
  }
  return static_cast<uint32_t>(owner) << 24;
}

// The drive, other than by path, that owns the device `status` describes or lies on: the lowest
// drive whose device entry is the block device holding the file, or the same device.
std::optional<char16_t> DriveOfDevice(const struct stat& status) {
  const bool file = S_ISREG(status.st_mode);
  const mode_t kind = file ? S_IFBLK : status.st_mode & S_IFMT;
  const dev_t device = file ? status.st_dev : status.st_rdev;
  for (char16_t other = u'A'; other <= u'Z'; ++other) {
    const auto entry = posix::DeviceEntry(other);
    struct stat found {};
    if (!entry || !posix::DriveLink(other) || posix::Sys().stat(entry->c_str(), &found) != 0) {
      continue;
    }
    if ((found.st_mode & S_IFMT) == kind && found.st_rdev == device) return other;
  }
  return std::nullopt;
}

// The drive that holds a device entry's file or character device: the drive whose root holds
// the file, else the drive of the same device.
std::optional<char16_t> HolderOf(const fs::path& device, const struct stat& status) {
  if (S_ISREG(status.st_mode)) {
    const auto file = posix::RealPath(device);
    if (const auto held = file ? posix::DriveHolding(*file, true) : std::nullopt) {
      return held->letter;
    }
  }
  return DriveOfDevice(status);
}

// Which drive's root answers a volume query of drive `letter`, or the error the query fails
// with. Wine asks the device under the drive first:
// - a file or a character device: the drive holding it answers, a drive holding its own device
//   with a fixed disk's file system; held by none, there is no volume;
// - a block device with no drive link above it: read as a volume, which it cannot be recognised
//   as; then the drive that has the same device answers, else there is no volume; unreadable, it
//   has no path;
// - anything else (a folder, a dangling link, a block device under a drive link) changes
//   nothing: the drive's own root answers; a plain folder or file named as a drive is none.
struct VolumeSource {
  uint32_t error = 0;
  char16_t letter = 0;
  bool fixedFileSystem = false;
};

VolumeSource SourceOfVolume(char16_t letter) {
  const bool drive = posix::DriveLink(letter).has_value();
  struct stat status {};
  const auto device = posix::DeviceEntry(letter);
  if (device && posix::Sys().stat(device->c_str(), &status) == 0) {
    if (S_ISREG(status.st_mode) || S_ISCHR(status.st_mode)) {
      const auto holder = HolderOf(*device, status);
      if (!holder) return {winerror::kInvalidFunction};
      return {0, *holder, *holder == letter};
    }
    if (S_ISBLK(status.st_mode) && !drive) {
      if (!posix::OpenFile(*device, O_RDONLY | O_CLOEXEC).valid()) {
        return {winerror::kPathNotFound};
      }
      const auto owner = DriveOfDevice(status);
      if (!owner) return {winerror::kInvalidFunction};
      return {0, *owner};
    }
  }
  if (drive) return {0, letter};
  const auto entry = posix::DriveEntry(letter);
  const bool folder = entry && posix::IsDirectory(*entry);
  return {folder ? winerror::kInvalidFunction : winerror::kPathNotFound};
}

// Bytes per cluster as Wine counts free space.
uint64_t ClusterBytes(const struct statfs& figures) {
  return figures.f_bsize == 2048 ? 2048 : 4096;
}

// Blocks times block size can pass 64 bits before it is divided into clusters.
__extension__ using Wide = unsigned __int128;

struct Clusters {
  uint64_t size;
  uint64_t total;
  uint64_t available;
};

bool ClustersOf(StringView root, Clusters& clusters) {
  const auto letter = LetterOf(root, true);
  if (!letter) return posix::FailWith(winerror::kPathNotFound);
  struct statfs figures {};
  if (const int error = StatRoot(*letter, figures))
    return posix::FailWith(posix::FileOpErrorCode(error));
  const auto block = static_cast<Wide>(figures.f_bsize);
  clusters.size = ClusterBytes(figures);
  clusters.total = static_cast<uint64_t>(figures.f_blocks * block / clusters.size);
  clusters.available = static_cast<uint64_t>(figures.f_bavail * block / clusters.size);
  return true;
}

class PosixVolumes final : public IVolumes {
 public:
  uint32_t LogicalDrives() override {
    uint32_t mask = 0;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
      if (posix::DriveLink(letter)) mask |= 1u << (letter - u'A');
    }
    return mask;
  }

  uint32_t DriveType(StringView root) override {
    const auto letter = LetterOf(root, true);
    return letter ? DriveTypeOf(*letter) : DRIVE_NO_ROOT_DIR_CODE;
  }

  bool VolumeInformation(StringView root, TVolumeInformation& info) override {
    const auto asked = LetterOf(root, true);
    if (!asked) return posix::FailWith(winerror::kPathNotFound);
    const VolumeSource source = SourceOfVolume(*asked);
    if (source.error) return posix::FailWith(source.error);
    const char16_t letter = source.letter;
    const auto unixRoot = posix::DriveRoot(letter);
    const std::vector<Mount> mounts = MountTable();
    if (unixRoot) {
      const auto mount = MountAtRoot(mounts, *unixRoot);
      if (mount && ReadableBlockDevice(mount->device))
        return posix::FailWith(winerror::kInvalidFunction);
    }
    const bool cdrom = !source.fixedFileSystem && RegistryKind(letter) == DeviceKind::CdRom;
    info.FileSystemName = cdrom ? u"CDFS" : u"NTFS";
    info.MaxComponentLength = cdrom ? 221 : 255;
    // FILE_READ_ONLY_VOLUME; FILE_CASE_PRESERVED_NAMES | FILE_PERSISTENT_ACLS.
    info.FileSystemFlags = cdrom ? 0x00080000 : 0x0000000A;
    info.VolumeName = unixRoot ? LabelOf(*unixRoot) : String();
    const uint32_t serial = unixRoot ? SerialFileValue(*unixRoot) : 0;
    info.SerialNumber = serial != 0 ? serial : DefaultSerial(letter, unixRoot, mounts);
    return true;
  }

  bool CallGetDiskFreeSpaceEx(LibProc getDiskFreeSpaceEx, StringView root,
                              uint64_t& freeBytesAvailable, uint64_t& totalBytes,
                              uint64_t& totalFreeBytes) override {
    const String terminated(root);
    return platform::As<bool(const char16_t*, uint64_t*, uint64_t*, uint64_t*)>(getDiskFreeSpaceEx)(
        terminated.c_str(), &freeBytesAvailable, &totalBytes, &totalFreeBytes);
  }

  bool DiskFreeSpace(StringView root, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector,
                     uint32_t& freeClusters, uint32_t& totalClusters) override {
    Clusters clusters{};
    if (!ClustersOf(root, clusters)) return false;
    sectorsPerCluster = clusters.size == 2048 ? 1 : 8;
    bytesPerSector = static_cast<uint32_t>(clusters.size / sectorsPerCluster);
    // The counts are cut to 32 bits, as Wine cuts them.
    freeClusters = static_cast<uint32_t>(clusters.available);
    totalClusters = static_cast<uint32_t>(clusters.total);
    return true;
  }

  bool QueryDeviceTarget(StringView deviceName, String& targetPath) override {
    const auto letter = LetterOf(deviceName, false);
    if (!letter || !posix::DriveLink(*letter)) return posix::FailWith(winerror::kFileNotFound);
    // Wine numbers the devices of each kind in letter order.
    int volumes = 0, floppies = 0, disks = 0, cdroms = 0, ramdisks = 0;
    for (char16_t other = u'A'; other <= *letter; ++other) {
      if (!posix::DriveLink(other)) continue;
      const DeviceKind kind = RegistryKind(other);
      String target;
      switch (kind) {
        case DeviceKind::Default:
          if (other <= u'B') {
            target = u"\\Device\\Floppy" + IntToStr(floppies++);
            break;
          }
          [[fallthrough]];
        case DeviceKind::Hd:
          target = u"\\Device\\HarddiskVolume" + IntToStr(++volumes);
          break;
        case DeviceKind::Floppy:
        case DeviceKind::Network:
          target = u"\\Device\\Harddisk" + IntToStr(++disks);
          break;
        case DeviceKind::CdRom:
          target = u"\\Device\\CdRom" + IntToStr(cdroms++);
          break;
        case DeviceKind::Ramdisk:
          target = u"\\Device\\Ramdisk" + IntToStr(ramdisks++);
          break;
      }
      if (other == *letter) targetPath = target;
    }
    return true;
  }

  uint32_t NetConnection(StringView localName, String&) override {
    // Wine maps no drive to a remote name.
    const auto letter = LetterOf(localName, false);
    const uint32_t type = letter ? DriveTypeOf(*letter) : DRIVE_NO_ROOT_DIR_CODE;
    const bool device = type != DRIVE_NO_ROOT_DIR_CODE && type != DRIVE_RAMDISK_CODE;
    posix::ThreadLastError() = device ? winerror::kNotConnected : winerror::kBadDevice;
    return posix::ThreadLastError();
  }

  bool SetLabel(StringView root, StringView label) override {
    const auto letter = LetterOf(root, true);
    if (!letter || !posix::DriveLink(*letter)) return posix::FailWith(winerror::kPathNotFound);
    const auto unixRoot = posix::DriveRoot(*letter);
    if (!unixRoot) return posix::FailWith(winerror::kPathNotFound);
    const fs::path file = *unixRoot / ".windows-label";
    // Written as Wine writes it: UTF-8 and a line end.
    const std::string text = StringToUtf8(label.substr(0, label.find(u'\0'))) + "\n";
    const posix::FileDescriptor fd =
        posix::OpenFile(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (!fd.valid()) return posix::FailWith(posix::FileOpErrorCode(errno));
    return posix::WriteAll(fd.get(), text) || posix::FailWith(posix::FileOpErrorCode(errno));
  }

  bool VWin32DeviceIoControl(uint32_t, TDIOCRegisters&, std::span<uint8_t>) override {
    // Wine has no VWIN32 device; opening it fails so.
    return posix::FailWith(winerror::kInvalidParameter);
  }
};

}  // namespace

IVolumes& IVolumes::Native() {
  static IVolumes& instance = *new PosixVolumes;
  return instance;
}

namespace posix {

bool GetDiskFreeSpaceExBuiltin(const char16_t* root, uint64_t* freeBytesAvailable,
                               uint64_t* totalBytes, uint64_t* totalFreeBytes) {
  Clusters clusters{};
  if (!ClustersOf(root, clusters)) return false;
  // Wine answers the same free count to the caller and for the whole volume.
  if (freeBytesAvailable) *freeBytesAvailable = clusters.available * clusters.size;
  if (totalBytes) *totalBytes = clusters.total * clusters.size;
  if (totalFreeBytes) *totalFreeBytes = clusters.available * clusters.size;
  return true;
}

}  // namespace posix
}  // namespace platform
