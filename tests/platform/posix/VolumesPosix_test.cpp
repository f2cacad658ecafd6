// The volumes of a Wine prefix as Wine reports them: drive types from the root's file system and
// the prefix's registry, volume names and serials from the root's files, device names in Wine's
// numbering, network and space answers.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/ErrorState.h"
#include "platform/Volumes.h"
#include "platform/posix/TempPrefix.h"
#include "unixio/SystemCalls.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using testprefix::TempPrefix;
using testprefix::WriteFile;

// A test lays out drives in a fresh prefix, asks the volumes interface about them and reads
// failures from the error state. The helpers take a bare letter, build the root or device form
// from it and name the letter when a query fails.
class VolumesPosixTest : public testing::Test {
 protected:
  // A drive whose root is a new folder of the prefix.
  fs::path AddRoot(char letter) {
    // The letter in the folder's name keeps the roots apart. A letter can be added once per test,
    // as creating a link that exists throws, and C is already taken by TempPrefix.
    const fs::path root = prefix.Dir() / ("root_" + std::string(1, letter));
    fs::create_directories(root);
    prefix.AddDrive(letter, root);
    return root;
  }
  void Drives(std::string_view values) {
    // The doubled backslashes reach the file as two each, as Wine's format wants. The last value
    // needs no newline of its own, because WriteSystemReg adds one.
    prefix.WriteSystemReg("win64", "[Software\\\\Wine\\\\Drives] 0\n" + std::string(values));
  }
  TVolumeInformation Volume(char letter) {
    TVolumeInformation info;
    // A failed query is reported but does not end the test, and the caller then gets info as the
    // call left it.
    EXPECT_TRUE(volumes.VolumeInformation(Root(letter), info)) << letter;
    return info;
  }
  static String Root(char letter) { return String(1, static_cast<char16_t>(letter)) + u":\\"; }
  String Device(char letter) {
    String target;
    // Device names are asked for by "E:", the root without its backslash.
    EXPECT_TRUE(volumes.QueryDeviceTarget(Root(letter).substr(0, 2), target)) << letter;
    return target;
  }
  uint32_t Net(char letter) {
    String remote;
    // The result code comes back as the return value here, not through the last error.
    return volumes.NetConnection(Root(letter).substr(0, 2), remote);
  }

  // Declared before the two references, so WINEPREFIX already names the new folder when Native()
  // is first called for this test.
  TempPrefix prefix;
  IVolumes& volumes = IVolumes::Native();
  IErrorState& errors = IErrorState::Native();
};

TEST_F(VolumesPosixTest, TheMaskHoldsEveryLinkEvenADanglingOne) {
  prefix.AddDrive('d', prefix.Dir() / "gone");
  AddRoot('z');
  // A letter's bit is its distance from A: C, which TempPrefix adds, is bit 2, the dangling D bit
  // 3 and Z bit 25.
  EXPECT_EQ(volumes.LogicalDrives(), (1u << 2) | (1u << 3) | (1u << 25));
}

// One registry value for drive E and the answers expected with it; net is the code that
// NetConnection returns.
struct KindCase {
  const char* value;
  uint32_t type;
  const char16_t* fileSystem;
  uint32_t maxComponent;
  uint32_t flags;
  const char16_t* device;
  uint32_t net;
};

class RegistryKinds : public VolumesPosixTest, public testing::WithParamInterface<KindCase> {};

TEST_P(RegistryKinds, TheRegistryValueDecidesTypeVolumeAndDevice) {
  const KindCase& c = GetParam();
  AddRoot('e');
  // The value is named "E:" while the link is "e:", and the type is asked for in both cases and
  // with and without the backslash, so a match that heeds case fails here.
  Drives(std::string("\"E:\"=\"") + c.value + "\"\n");
  EXPECT_EQ(volumes.DriveType(u"E:\\"), c.type);
  EXPECT_EQ(volumes.DriveType(u"e:"), c.type);
  const TVolumeInformation info = Volume('E');
  EXPECT_EQ(info.FileSystemName, c.fileSystem);
  EXPECT_EQ(info.MaxComponentLength, c.maxComponent);
  EXPECT_EQ(info.FileSystemFlags, c.flags);
  EXPECT_EQ(Device('E'), c.device);
  EXPECT_EQ(Net('E'), c.net);
}

// Case does not matter in a value, and an unknown one such as "tape" answers like "hd". C holds
// HarddiskVolume1, so a fixed E is number 2. A floppy on E is named as a hard disk, unlike one on
// A or B, and only the RAM disk gives 1200.
INSTANTIATE_TEST_SUITE_P(
    Values, RegistryKinds,
    testing::Values(KindCase{"cdrom", 5, u"CDFS", 221, 0x80000, u"\\Device\\CdRom0", 2250},
                    KindCase{"CDROM", 5, u"CDFS", 221, 0x80000, u"\\Device\\CdRom0", 2250},
                    KindCase{"floppy", 2, u"NTFS", 255, 0xA, u"\\Device\\Harddisk1", 2250},
                    KindCase{"network", 4, u"NTFS", 255, 0xA, u"\\Device\\Harddisk1", 2250},
                    KindCase{"ramdisk", 6, u"NTFS", 255, 0xA, u"\\Device\\Ramdisk0", 1200},
                    KindCase{"hd", 3, u"NTFS", 255, 0xA, u"\\Device\\HarddiskVolume2", 2250},
                    KindCase{"tape", 3, u"NTFS", 255, 0xA, u"\\Device\\HarddiskVolume2", 2250}));

// The prefix has no system.reg here, so the letter alone decides. Floppies count from 0 and fixed
// volumes from 1, each kind for itself: A and B take no number from C and D.
TEST_F(VolumesPosixTest, WithoutAValueAAndBAreFloppiesAndTheRestFixed) {
  AddRoot('a');
  AddRoot('b');
  AddRoot('d');
  EXPECT_EQ(volumes.DriveType(u"A:\\"), 2u);
  EXPECT_EQ(volumes.DriveType(u"B:\\"), 2u);
  EXPECT_EQ(volumes.DriveType(u"C:\\"), 3u);
  EXPECT_EQ(Device('A'), u"\\Device\\Floppy0");
  EXPECT_EQ(Device('B'), u"\\Device\\Floppy1");
  EXPECT_EQ(Device('C'), u"\\Device\\HarddiskVolume1");
  EXPECT_EQ(Device('D'), u"\\Device\\HarddiskVolume2");
}

TEST_F(VolumesPosixTest, DevicesOfEachKindAreNumberedInLetterOrder) {
  for (const char letter : {'d', 'e', 'f', 'g', 'h', 'i'}) AddRoot(letter);
  // CD-ROM drives D and F are 0 and 1 in one count, while floppy E and network drive G share
  // another and get Harddisk1 and Harddisk2. H has no value and so is fixed, next after C.
  Drives(
      "\"d:\"=\"cdrom\"\n\"e:\"=\"floppy\"\n\"f:\"=\"cdrom\"\n\"g:\"=\"network\"\n"
      "\"i:\"=\"ramdisk\"\n");
  EXPECT_EQ(Device('D'), u"\\Device\\CdRom0");
  EXPECT_EQ(Device('E'), u"\\Device\\Harddisk1");
  EXPECT_EQ(Device('F'), u"\\Device\\CdRom1");
  EXPECT_EQ(Device('G'), u"\\Device\\Harddisk2");
  EXPECT_EQ(Device('H'), u"\\Device\\HarddiskVolume2");
  EXPECT_EQ(Device('I'), u"\\Device\\Ramdisk0");
}

TEST_F(VolumesPosixTest, ADanglingLinkHasNoRootButAVolume) {
  prefix.AddDrive('h', prefix.Dir() / "gone");
  Drives("\"h:\"=\"cdrom\"\n");
  EXPECT_EQ(volumes.DriveType(u"H:\\"), 5u) << "a CD-ROM drive without a disc";
  EXPECT_EQ(Volume('H').FileSystemName, u"CDFS");
  // Without a serial file the serial is the letter's code in the top byte: 'H' is 0x48.
  EXPECT_EQ(Volume('H').SerialNumber, 0x48000000u);
  uint32_t spc, bps, free, total;
  EXPECT_FALSE(volumes.DiskFreeSpace(u"H:\\", spc, bps, free, total));
  EXPECT_EQ(errors.LastError(), 3u);
  EXPECT_EQ(Net('H'), 2250u);
  EXPECT_EQ(Device('H'), u"\\Device\\CdRom0");
}

TEST_F(VolumesPosixTest, ALetterWithoutALinkIsNoDrive) {
  TVolumeInformation info;
  // Type 1 answers both for a letter without a link and, at the end, for a path below the root of
  // a drive that exists. The failing queries differ in their codes: 3 for the volume, 2 for the
  // device name.
  EXPECT_EQ(volumes.DriveType(u"Q:\\"), 1u);
  EXPECT_FALSE(volumes.VolumeInformation(u"Q:\\", info));
  EXPECT_EQ(errors.LastError(), 3u);
  String target;
  EXPECT_FALSE(volumes.QueryDeviceTarget(u"Q:", target));
  EXPECT_EQ(errors.LastError(), 2u);
  EXPECT_EQ(Net('Q'), 1200u);
  EXPECT_EQ(volumes.DriveType(u"C:\\x"), 1u) << "not a root";
}

// The entries of the prefix's dosdevices folder that one case lays out: links, and plain folders
// and files, named as the case names them, their targets made under the prefix.
class Entries {
 public:
  // Links and plain files go into dosdevices, which TempPrefix has already made by adding C.
  explicit Entries(const fs::path& prefix) : prefix_(prefix) {}

  // A folder of its own under the prefix, with a ".windows-label" when a label is given.
  fs::path Folder(const std::string& name, const std::string& label = "") const {
    // Folders and files share the roots folder, so File("l/image") lies inside what Folder("l")
    // made. That is how a case puts a device file on a drive.
    const fs::path folder = prefix_ / "roots" / name;
    fs::create_directories(folder);
    // An empty label means no label file at all, not an empty one.
    if (!label.empty()) WriteFile(folder / ".windows-label", label + "\n");
    return folder;
  }
  fs::path File(const std::string& name) const {
    // The cases rely on WriteFile to make missing parents: "e/sub/image" is written with no sub
    // folder made before.
    const fs::path file = prefix_ / "roots" / name;
    WriteFile(file, "image");
    return file;
  }
  // A file that no drive's root holds.
  fs::path Outside() const {
    WriteFile(prefix_ / "outside", "image");
    return prefix_ / "outside";
  }
  fs::path Gone() const { return prefix_ / "gone"; }
  void Link(const std::string& name, const fs::path& target) const {
    // The target is stored as given and a relative one counts from dosdevices, so Link("d:", "d:")
    // is a link to itself.
    fs::create_symlink(target, Devices() / name);
  }
  void PlainFolder(const std::string& name) const { fs::create_directories(Devices() / name); }
  void PlainFile(const std::string& name) const { WriteFile(Devices() / name, "x"); }

 private:
  fs::path Devices() const { return prefix_ / "dosdevices"; }
  fs::path prefix_;
};

// What Wine answers for drive D (A where a case says so) with each kind of entry.
struct EntryCase {
  const char* what;
  // A plain function pointer, so a case's lambda can capture nothing and gets all it needs through
  // Entries.
  void (*make)(const Entries&);
  const char* drives;  // the prefix's HKLM\Software\Wine\Drives values
  char letter;
  bool counted;          // in the logical-drive mask, and numbered as a device
  uint32_t type;         // GetDriveType
  uint32_t volumeError;  // 0: the volume answers with the three values below
  const char16_t* label;
  char serialLetter;  // the letter in the top byte of the serial
  const char16_t* fileSystem;
  uint32_t spaceError;  // 0: the free space answers
};

// GoogleTest finds this function through the argument's namespace and names a case by its text
// instead of dumping its bytes.
void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.what;
}

class EntryKinds : public VolumesPosixTest, public testing::WithParamInterface<EntryCase> {};

TEST_P(EntryKinds, AnswerAsWineAnswers) {
  const EntryCase& c = GetParam();
  Drives(c.drives);
  c.make(Entries(prefix.Dir()));
  const String root = Root(c.letter);
  // The shift counts from 'A', so a case must give its letter in upper case, even though the links
  // are lower case.
  EXPECT_EQ((volumes.LogicalDrives() >> (c.letter - 'A')) & 1u, c.counted ? 1u : 0u);
  EXPECT_EQ(volumes.DriveType(root), c.type);
  TVolumeInformation info;
  // Cleared so that an error from an earlier call cannot pass for the one this query sets.
  errors.SetLastError(0);
  const bool answered = volumes.VolumeInformation(root, info);
  EXPECT_EQ(answered ? 0u : errors.LastError(), c.volumeError);
  if (answered && c.volumeError == 0) {
    EXPECT_EQ(info.VolumeName, c.label);
    // The letter may be another drive's: a device file on L gives D the serial 0x4C000000.
    EXPECT_EQ(info.SerialNumber, uint32_t(c.serialLetter) << 24);
    EXPECT_EQ(info.FileSystemName, c.fileSystem);
  }
  uint32_t spc, bps, free, total;
  const bool space = volumes.DiskFreeSpace(root, spc, bps, free, total);
  EXPECT_EQ(space ? 0u : errors.LastError(), c.spaceError);
  String target;
  // A device name exists just for the letters that the mask counts.
  EXPECT_EQ(volumes.QueryDeviceTarget(root.substr(0, 2), target), c.counted);
}

constexpr uint32_t kFails1 = 1, kFails3 = 3;  // ERROR_INVALID_FUNCTION, ERROR_PATH_NOT_FOUND

// "d:" is the link to a drive's root and "d::" its device entry. Only a lower-case "d:" link makes
// a counted drive. Type and free space come from the root, whereas a device entry can change whose
// volume answers, so a letter with "d::" alone may have a volume and yet be no drive.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EntryKinds,
    testing::Values(
        EntryCase{"a link to a folder", [](const Entries& e) { e.Link("d:", e.Folder("d")); }, "",
                  'D', true, 3, 0, u"", 'D', u"NTFS", 0},
        EntryCase{"an upper-case link beside the lower-case one",
                  [](const Entries& e) {
                    // Both links can exist side by side only where the file system tells case
                    // apart. The label shows which one was followed.
                    e.Link("d:", e.Folder("lower", "lower"));
                    e.Link("D:", e.Folder("upper", "upper"));
                  },
                  "", 'D', true, 3, 0, u"lower", 'D', u"NTFS", 0},
        EntryCase{"an upper-case link alone",
                  [](const Entries& e) { e.Link("D:", e.Folder("upper")); }, "", 'D', false, 1,
                  kFails3, nullptr, 0, nullptr, kFails3},
        EntryCase{"a link to a file on A",
                  [](const Entries& e) { e.Link("a:", e.File("image")); }, "", 'A', true, 2, 0,
                  u"", 'A', u"NTFS", kFails3},
        EntryCase{"a link to a file", [](const Entries& e) { e.Link("d:", e.File("image")); },
                  "", 'D', true, 1, 0, u"", 'D', u"NTFS", kFails3},
        EntryCase{"a link to a file on a floppy drive",
                  [](const Entries& e) { e.Link("d:", e.File("image")); }, "\"d:\"=\"floppy\"",
                  'D', true, 2, 0, u"", 'D', u"NTFS", kFails3},
        EntryCase{"a dangling link on a CD-ROM drive",
                  [](const Entries& e) { e.Link("d:", e.Gone()); }, "\"d:\"=\"cdrom\"", 'D', true,
                  5, 0, u"", 'D', u"CDFS", kFails3},
        EntryCase{"a dangling link on a network drive",
                  [](const Entries& e) { e.Link("d:", e.Gone()); }, "\"d:\"=\"network\"", 'D',
                  true, 1, 0, u"", 'D', u"NTFS", kFails3},
        EntryCase{"a dangling link on a RAM disk",
                  [](const Entries& e) { e.Link("d:", e.Gone()); }, "\"d:\"=\"ramdisk\"", 'D',
                  true, 1, 0, u"", 'D', u"NTFS", kFails3},
        EntryCase{"a link to itself", [](const Entries& e) { e.Link("d:", "d:"); }, "", 'D', true,
                  1, 0, u"", 'D', u"NTFS", kFails3},
        EntryCase{"a loop of two links",
                  [](const Entries& e) {
                    // A link may be made before its target exists, so the first one dangles until
                    // the second closes the loop.
                    e.Link("d:", "e:");
                    e.Link("e:", "d:");
                  },
                  "", 'D', true, 1, 0, u"", 'D', u"NTFS", kFails3},
        EntryCase{"a plain folder, whatever the registry says",
                  [](const Entries& e) { e.PlainFolder("d:"); }, "\"d:\"=\"cdrom\"", 'D', false,
                  3, kFails1, nullptr, 0, nullptr, 0},
        EntryCase{"a plain folder on A", [](const Entries& e) { e.PlainFolder("a:"); }, "", 'A',
                  false, 3, kFails1, nullptr, 0, nullptr, 0},
        EntryCase{"a plain file", [](const Entries& e) { e.PlainFile("d:"); }, "", 'D', false, 1,
                  kFails3, nullptr, 0, nullptr, kFails3},
        EntryCase{"a device file that another drive holds",
                  [](const Entries& e) {
                    // The image lies under L's root, so D answers with L's label and serial, while
                    // its type and space still come from its own root.
                    e.Link("l:", e.Folder("l", "Backup"));
                    e.Link("d:", e.Folder("d"));
                    e.Link("d::", e.File("l/image"));
                  },
                  "", 'D', true, 3, 0, u"Backup", 'L', u"NTFS", 0},
        EntryCase{"a device file that a CD-ROM drive holds",
                  [](const Entries& e) {
                    // The image lies a folder deeper than E's root, so any depth counts. D takes
                    // the CDFS name from E but stays type 3.
                    e.Link("e:", e.Folder("e"));
                    e.Link("d:", e.Folder("d"));
                    e.Link("d::", e.File("e/sub/image"));
                  },
                  "\"e:\"=\"cdrom\"", 'D', true, 3, 0, u"", 'E', u"CDFS", 0},
        EntryCase{"a device file that its own CD-ROM drive holds",
                  [](const Entries& e) {
                    // D's own root holds the image. The label is read from there, but the file
                    // system is NTFS although the registry says CD-ROM; without a device entry it
                    // would be CDFS.
                    e.Link("d:", e.Folder("d", "Disc"));
                    e.Link("d::", e.File("d/image"));
                  },
                  "\"d:\"=\"cdrom\"", 'D', true, 5, 0, u"Disc", 'D', u"NTFS", 0},
        EntryCase{"a device file that no drive holds",
                  [](const Entries& e) {
                    // The image is in the prefix but under no drive's root. The volume query fails
                    // with 1, while type and space still answer from the root.
                    e.Link("d:", e.Folder("d"));
                    e.Link("d::", e.Outside());
                  },
                  "", 'D', true, 3, kFails1, nullptr, 0, nullptr, 0},
        EntryCase{"a device file alone",
                  [](const Entries& e) {
                    // Without a "d:" link the letter has no type, space or place in the mask, yet
                    // the volume of L, which holds the image, still answers.
                    e.Link("l:", e.Folder("l", "Backup"));
                    e.Link("d::", e.File("l/image"));
                  },
                  "", 'D', false, 1, 0, u"Backup", 'L', u"NTFS", kFails3},
        EntryCase{"a device folder under a drive",
                  [](const Entries& e) {
                    // A folder is no device, so the entry is left aside and D answers as with its
                    // link alone. The next case shows that the same entry by itself gives no
                    // volume.
                    e.Link("d:", e.Folder("d"));
                    e.Link("d::", e.Folder("device"));
                  },
                  "", 'D', true, 3, 0, u"", 'D', u"NTFS", 0},
        EntryCase{"a device folder alone",
                  [](const Entries& e) { e.Link("d::", e.Folder("device")); }, "", 'D', false, 1,
                  kFails3, nullptr, 0, nullptr, kFails3},
        EntryCase{"a dangling device under a drive",
                  [](const Entries& e) {
                    e.Link("d:", e.Folder("d"));
                    e.Link("d::", e.Gone());
                  },
                  "", 'D', true, 3, 0, u"", 'D', u"NTFS", 0},
        EntryCase{"a dangling device alone", [](const Entries& e) { e.Link("d::", e.Gone()); },
                  "", 'D', false, 1, kFails3, nullptr, 0, nullptr, kFails3},
        EntryCase{"a character device under a drive",
                  [](const Entries& e) {
                    e.Link("d:", e.Folder("d"));
                    e.Link("d::", "/dev/null");
                  },
                  "", 'D', true, 3, 0, u"", 'D', u"NTFS", 0},
        EntryCase{"a character device alone that another drive has",
                  [](const Entries& e) {
                    // D's device is the same one that E has, so E's volume answers for D, label
                    // and serial included.
                    e.Link("e:", e.Folder("e", "Null"));
                    e.Link("e::", "/dev/null");
                    e.Link("d::", "/dev/null");
                  },
                  "", 'D', false, 1, 0, u"Null", 'E', u"NTFS", kFails3},
        EntryCase{"a character device alone", [](const Entries& e) { e.Link("d::", "/dev/null"); },
                  "", 'D', false, 1, kFails1, nullptr, 0, nullptr, kFails3}));

TEST_F(VolumesPosixTest, EntriesThatAreNoDrivesTakeNoPlaceInTheMaskOrTheNumbering) {
  const Entries entries(prefix.Dir());
  entries.Link("D:", entries.Folder("upper"));
  entries.PlainFolder("e:");
  entries.PlainFile("f:");
  entries.Link("g::", entries.Folder("device"));
  // All of these lead to a real folder, so it is their names alone that rule them out.
  for (const char* other : {"com1", "aux", "a:b", "xy:", "unc"}) entries.Link(other, "/");
  entries.Link("h:", entries.Folder("h"));
  EXPECT_EQ(volumes.LogicalDrives(), (1u << 2) | (1u << 7));
  // Number 2 comes straight after C, which shows that none of the entries before H used up a
  // number.
  EXPECT_EQ(Device('H'), u"\\Device\\HarddiskVolume2");
}

// A device entry that is a block device: read as a volume, which it cannot be recognised as,
// when it stands alone; left aside under a drive link. A file that lies on a drive's block device
// and under no drive's root has that drive's volume.
TEST_F(VolumesPosixTest, ABlockDeviceEntryIsReadAsAVolumeOnlyWhenItStandsAlone) {
  const Entries entries(prefix.Dir());
  // A real file, needed for the number of the device it lies on, which the replaced stat hands out
  // below.
  const fs::path image = entries.Outside();
  struct stat onDisk {};
  ASSERT_EQ(::stat(image.c_str(), &onDisk), 0);
  bool readable = true;
  // D's and L's device entries are the block device the image lies on; opening it works as asked.
  const auto faked = [](std::string_view path) {
    // Compares the end of the path as passed, so the entries must be looked up by their link names
    // and not by a resolved target.
    return path.ends_with("d::") || path.ends_with("l::");
  };
  const posix::ScopedSystemCall<&posix::SystemCalls::stat> blockDevices(
      [&](const auto& next, const char* path, struct stat* status) -> int {
        if (!faked(path)) return next(path, status);
        *status = {};
        status->st_mode = S_IFBLK | 0600;
        // st_rdev is the device that a node stands for and st_dev the one that a file lies on.
        // Making them equal puts the image on this block device.
        status->st_rdev = onDisk.st_dev;
        return 0;
      });
  const posix::ScopedSystemCall<&posix::SystemCalls::open> opening(
      [&](const auto& next, const char* path, int flags, mode_t mode) -> int {
        if (!faked(path)) return next(path, flags, mode);
        // /dev/null opens and reads as empty, so the device can be read but shows no known volume.
        if (readable) return next("/dev/null", flags, mode);
        errno = EACCES;
        return -1;
      });
  // The target need not exist, because both stat and open are answered by the lambdas.
  entries.Link("d::", "/dev/sda");
  TVolumeInformation info;
  EXPECT_FALSE(volumes.VolumeInformation(u"D:\\", info));
  EXPECT_EQ(errors.LastError(), 1u) << "read, not recognised";
  readable = false;
  EXPECT_FALSE(volumes.VolumeInformation(u"D:\\", info));
  EXPECT_EQ(errors.LastError(), 3u) << "unreadable";
  readable = true;
  // L now has the same device number and a root with a label, so D's query can be answered from L.
  WriteFile(AddRoot('l') / ".windows-label", "Same device");
  entries.Link("l::", "/dev/sda");
  EXPECT_EQ(Volume('D').VolumeName, u"Same device") << "the drive that has the same device";
  // The device must open before its match with L counts.
  readable = false;
  EXPECT_FALSE(volumes.VolumeInformation(u"D:\\", info));
  EXPECT_EQ(errors.LastError(), 3u) << "unreadable, whoever has it";
  readable = true;
  AddRoot('d');
  EXPECT_EQ(Volume('D').SerialNumber, 0x44000000u) << "under a drive link";
  // No root holds the image, so only its device can lead to a drive. D and L both have that
  // device, and D's serial is the one expected.
  entries.Link("e::", image);
  EXPECT_EQ(Volume('E').SerialNumber, 0x44000000u) << "a file on D's device";
}

// A root that cannot be opened has no root directory; one that cannot even be looked up is a
// missing path to the space query, one that is there but refused is denied.
TEST_F(VolumesPosixTest, ARefusedRootIsDeniedAndAnUnreachableOneMissing) {
  const fs::path root = AddRoot('d');
  // Both lambdas hold these two variables by reference, so setting them later changes how the next
  // query fails.
  int error = EACCES;
  bool atLookUp = false;
  const posix::ScopedSystemCall<&posix::SystemCalls::stat> lookUp(
      [&](const auto& next, const char* path, struct stat* status) -> int {
        // With the flag off, the root can be looked up and only opening it is refused, which gives
        // 5. With it on, the look-up itself fails, which gives 3 for EACCES and ELOOP alike.
        if (atLookUp && std::string_view(path).ends_with("d:")) {
          errno = error;
          return -1;
        }
        return next(path, status);
      });
  const posix::ScopedSystemCall<&posix::SystemCalls::open> opening(
      [&](const auto& next, const char* path, int flags, mode_t mode) -> int {
        if (std::string_view(path).ends_with("d:")) {
          errno = error;
          return -1;
        }
        return next(path, flags, mode);
      });
  uint32_t spc, bps, free, total;
  EXPECT_EQ(volumes.DriveType(u"D:\\"), 1u);
  EXPECT_FALSE(volumes.DiskFreeSpace(u"D:\\", spc, bps, free, total));
  EXPECT_EQ(errors.LastError(), 5u) << "refused when opened";
  atLookUp = true;
  EXPECT_FALSE(volumes.DiskFreeSpace(u"D:\\", spc, bps, free, total));
  EXPECT_EQ(errors.LastError(), 3u) << "a folder on the way cannot be searched";
  error = ELOOP;
  EXPECT_FALSE(volumes.DiskFreeSpace(u"D:\\", spc, bps, free, total));
  EXPECT_EQ(errors.LastError(), 3u) << "too many links";
  // Asked through the standard library, past the replaced calls: the folder was there all along.
  EXPECT_TRUE(fs::is_directory(root));
}

TEST_F(VolumesPosixTest, TheFileSystemOfTheRootComesBeforeTheRegistry) {
  prefix.AddDrive('p', "/proc");
  // "hd" alone would give type 3, so the 6 below can only come from the file system.
  Drives("\"p:\"=\"hd\"\n");
  EXPECT_EQ(volumes.DriveType(u"P:\\"), 6u);  // proc is a RAM disk to Wine
  EXPECT_EQ(Volume('P').FileSystemName, u"NTFS");
  EXPECT_EQ(Net('P'), 1200u);
}

struct LabelCase {
  std::string content;
  String label;
};

class Labels : public VolumesPosixTest, public testing::WithParamInterface<LabelCase> {};

TEST_P(Labels, TheLabelFileIsReadAsWineReadsIt) {
  WriteFile(AddRoot('l') / ".windows-label", GetParam().content);
  EXPECT_EQ(Volume('L').VolumeName, GetParam().label);
}

// Spaces and line ends are cut from the end only: "MyLabel \r\n" becomes "MyLabel", but leading
// spaces, an inner line break and a closing tab stay. A NUL ends the label, hence the explicit
// length 3, which keeps it in the string. A byte that is not UTF-8 becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Files, Labels,
    testing::Values(LabelCase{"MyLabel", u"MyLabel"}, LabelCase{"MyLabel \r\n", u"MyLabel"},
                    LabelCase{"Two Words\r\nsecond line\n", u"Two Words\r\nsecond line"},
                    LabelCase{"  lead\ttab\t", u"  lead\ttab\t"},
                    LabelCase{std::string("A\0B", 3), u"A"}, LabelCase{"", u""},
                    LabelCase{"\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf", u"データ"},
                    LabelCase{"\xff", u"\uFFFD"}));

struct SerialCase {
  std::string content;
  uint32_t serial;  // 0: the letter's own
};

class Serials : public VolumesPosixTest, public testing::WithParamInterface<SerialCase> {};

TEST_P(Serials, TheSerialFileIsReadAsHexadecimal) {
  WriteFile(AddRoot('s') / ".windows-serial", GetParam().content);
  // A serial read as 0 counts as none, so "0", "zz", "0x" and an empty file all give 0x53000000
  // for S.
  const uint32_t expected = GetParam().serial ? GetParam().serial : uint32_t{'S'} << 24;
  EXPECT_EQ(Volume('S').SerialNumber, expected) << GetParam().content;
}

// Reading stops at the first character that is no hex digit, so "  12 34" is 0x12. A value over 32
// bits is held at 0xFFFFFFFF, and a minus sign wraps round, so "-2" is 0xFFFFFFFE.
INSTANTIATE_TEST_SUITE_P(
    Files, Serials,
    testing::Values(SerialCase{"1234ABCD", 0x1234ABCD}, SerialCase{"deadbeef\n", 0xDEADBEEF},
                    SerialCase{"0x1234", 0x1234}, SerialCase{"  12 34", 0x12},
                    SerialCase{"+ff", 0xFF}, SerialCase{"123456789ABC", 0xFFFFFFFF},
                    SerialCase{"100000000", 0xFFFFFFFF}, SerialCase{"-1", 0xFFFFFFFF},
                    SerialCase{"-2", 0xFFFFFFFE}, SerialCase{"0", 0}, SerialCase{"zz", 0},
                    SerialCase{"0x", 0}, SerialCase{"", 0}));

TEST_F(VolumesPosixTest, WithoutASerialFileEachLetterHasItsOwn) {
  const fs::path root = AddRoot('d');
  // D and E lead to the same folder and still get different serials, because that folder is no
  // mount point.
  prefix.AddDrive('e', root);
  EXPECT_EQ(Volume('C').SerialNumber, 0x43000000u);
  EXPECT_EQ(Volume('D').SerialNumber, 0x44000000u);
  EXPECT_EQ(Volume('E').SerialNumber, 0x45000000u) << "not a mount point: a letter of its own";
}

// Drives whose root is the mount point of a device file share the lowest letter's serial; those
// of a file system without a device file (proc, tmpfs) keep their own.
TEST_F(VolumesPosixTest, DrivesAtTheMountPointOfADeviceShareTheLowestLettersSerial) {
  prefix.AddDrive('d', "/proc");
  prefix.AddDrive('e', "/proc");
  EXPECT_EQ(Volume('E').SerialNumber, 0x45000000u) << "proc has no device file";
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, rest;
  // Each line is a device, its mount point and more fields. The getline takes the rest, so that
  // the next pass starts at a device again.
  while (mounts >> device >> point && std::getline(mounts, rest)) {
    // A device file has a path, unlike a name such as proc. The table writes spaces in a mount
    // point as backslash escapes, so such lines are passed over, as are mounts on a single file.
    if (device.starts_with('/') && point.find('\\') == std::string::npos &&
        fs::is_directory(point)) {
      prefix.AddDrive('k', point);
      prefix.AddDrive('m', point);
      // M is asked and K's serial expected: 'K' is 0x4B. The first usable mount settles the test.
      EXPECT_EQ(Volume('M').SerialNumber, 0x4B000000u) << point << " of " << device;
      return;
    }
  }
  GTEST_SKIP() << "no mount of a device file here";
}

TEST_F(VolumesPosixTest, ASetLabelIsReadBack) {
  AddRoot('e');
  EXPECT_TRUE(volumes.SetLabel(u"E:\\", u"バックアップ"));
  EXPECT_EQ(Volume('E').VolumeName, u"バックアップ");
  EXPECT_FALSE(volumes.SetLabel(u"Q:\\", u"X"));
  EXPECT_EQ(errors.LastError(), 3u);
}

TEST_F(VolumesPosixTest, ALabelTheSystemTakesInPiecesIsWrittenWhole) {
  AddRoot('e');
  // One byte a call, every other call interrupted before it writes anything.
  bool interrupt = true;
  const posix::ScopedSystemCall<&posix::SystemCalls::write> pieces(
      [&](const auto& next, int fd, const void* bytes, size_t size) -> ssize_t {
        // Flipped before it is tested, so the first call writes and the second is interrupted. The
        // label is 18 bytes in UTF-8, so its characters are cut in the middle and a writer that
        // stopped at a short count would leave a broken label.
        interrupt = !interrupt;
        if (interrupt) {
          errno = EINTR;
          return -1;
        }
        return next(fd, bytes, std::min<size_t>(size, 1));
      });
  EXPECT_TRUE(volumes.SetLabel(u"E:\\", u"バックアップ"));
  EXPECT_EQ(Volume('E').VolumeName, u"バックアップ");
}

TEST_F(VolumesPosixTest, SpaceIsCountedInClustersOfTheRoot) {
  const fs::path root = AddRoot('d');
  uint32_t spc = 0, bps = 0, freeClusters = 0, totalClusters = 0;
  // Has to succeed before going on, since the cluster size worked out from it is a divisor below.
  ASSERT_TRUE(volumes.DiskFreeSpace(u"D:\\", spc, bps, freeClusters, totalClusters));
  struct statvfs figures {};
  ASSERT_EQ(::statvfs(root.c_str(), &figures), 0);
  const uint64_t cluster = uint64_t{spc} * bps;
  // A cluster is 2048 bytes only on a file system with 2048-byte blocks, as one sector; otherwise
  // it is 4096, as 8 sectors of 512, whatever the real block size.
  EXPECT_EQ(cluster, figures.f_bsize == 2048 ? 2048u : 4096u);
  EXPECT_EQ(spc, cluster == 2048 ? 1u : 8u);
  const uint64_t bytes = uint64_t{figures.f_blocks} * figures.f_bsize;
  // Blocks are turned into bytes first: 1000 blocks of 1024 bytes make 250 clusters of 4096. The
  // cast keeps the low 32 bits, the width of the answer.
  EXPECT_EQ(totalClusters, static_cast<uint32_t>(bytes / cluster));
}

}  // namespace
