// The volumes of a Wine prefix as Wine reports them: drive types from the root's file system and
// the prefix's registry, volume names and serials from the root's files, device names in Wine's
// numbering, network and space answers.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/Volumes.h"
#include "platform/posix/TempPrefix.h"
#include "posix/SystemCalls.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using testprefix::TempPrefix;
using testprefix::WriteFile;

class VolumesPosixTest : public testing::Test {
 protected:
  // A drive whose root is a new folder of the prefix.
  fs::path AddRoot(char letter) {
    const fs::path root = prefix.Dir() / ("root_" + std::string(1, letter));
    fs::create_directories(root);
    prefix.AddDrive(letter, root);
    return root;
  }
  void Drives(std::string_view values) {
    prefix.WriteSystemReg("win64", "[Software\\\\Wine\\\\Drives] 0\n" + std::string(values));
  }
  TVolumeInformation Volume(char letter) {
    TVolumeInformation info;
    EXPECT_TRUE(volumes.VolumeInformation(Root(letter), info)) << letter;
    return info;
  }
  static String Root(char letter) { return String(1, static_cast<char16_t>(letter)) + u":\\"; }
  String Device(char letter) {
    String target;
    EXPECT_TRUE(volumes.QueryDeviceTarget(Root(letter).substr(0, 2), target)) << letter;
    return target;
  }
  uint32_t Net(char letter) {
    String remote;
    return volumes.NetConnection(Root(letter).substr(0, 2), remote);
  }

  TempPrefix prefix;
  IVolumes& volumes = IVolumes::Native();
};

TEST_F(VolumesPosixTest, TheMaskHoldsEveryLinkEvenADanglingOne) {
  prefix.AddDrive('d', prefix.Dir() / "gone");
  AddRoot('z');
  EXPECT_EQ(volumes.LogicalDrives(), (1u << 2) | (1u << 3) | (1u << 25));
}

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

INSTANTIATE_TEST_SUITE_P(
    Values, RegistryKinds,
    testing::Values(KindCase{"cdrom", 5, u"CDFS", 221, 0x80000, u"\\Device\\CdRom0", 2250},
                    KindCase{"CDROM", 5, u"CDFS", 221, 0x80000, u"\\Device\\CdRom0", 2250},
                    KindCase{"floppy", 2, u"NTFS", 255, 0xA, u"\\Device\\Harddisk1", 2250},
                    KindCase{"network", 4, u"NTFS", 255, 0xA, u"\\Device\\Harddisk1", 2250},
                    KindCase{"ramdisk", 6, u"NTFS", 255, 0xA, u"\\Device\\Ramdisk0", 1200},
                    KindCase{"hd", 3, u"NTFS", 255, 0xA, u"\\Device\\HarddiskVolume2", 2250},
                    KindCase{"tape", 3, u"NTFS", 255, 0xA, u"\\Device\\HarddiskVolume2", 2250}));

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
  EXPECT_EQ(Volume('H').SerialNumber, 0x48000000u);
  uint32_t spc, bps, free, total;
  EXPECT_FALSE(volumes.DiskFreeSpace(u"H:\\", spc, bps, free, total));
  EXPECT_EQ(volumes.LastError(), 3u);
  EXPECT_EQ(Net('H'), 2250u);
  EXPECT_EQ(Device('H'), u"\\Device\\CdRom0");
}

TEST_F(VolumesPosixTest, ALetterWithoutALinkIsNoDrive) {
  TVolumeInformation info;
  EXPECT_EQ(volumes.DriveType(u"Q:\\"), 1u);
  EXPECT_FALSE(volumes.VolumeInformation(u"Q:\\", info));
  EXPECT_EQ(volumes.LastError(), 3u);
  String target;
  EXPECT_FALSE(volumes.QueryDeviceTarget(u"Q:", target));
  EXPECT_EQ(volumes.LastError(), 2u);
  EXPECT_EQ(Net('Q'), 1200u);
  EXPECT_EQ(volumes.DriveType(u"C:\\x"), 1u) << "not a root";
}

TEST_F(VolumesPosixTest, TheFileSystemOfTheRootComesBeforeTheRegistry) {
  prefix.AddDrive('p', "/proc");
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
  const uint32_t expected = GetParam().serial ? GetParam().serial : uint32_t{'S'} << 24;
  EXPECT_EQ(Volume('S').SerialNumber, expected) << GetParam().content;
}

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
  prefix.AddDrive('e', root);
  EXPECT_EQ(Volume('C').SerialNumber, 0x43000000u);
  EXPECT_EQ(Volume('D').SerialNumber, 0x44000000u);
  EXPECT_EQ(Volume('E').SerialNumber, 0x45000000u) << "not a mount point: a letter of its own";
}

TEST_F(VolumesPosixTest, ASetLabelIsReadBack) {
  AddRoot('e');
  EXPECT_TRUE(volumes.SetLabel(u"E:\\", u"バックアップ"));
  EXPECT_EQ(Volume('E').VolumeName, u"バックアップ");
  EXPECT_FALSE(volumes.SetLabel(u"Q:\\", u"X"));
  EXPECT_EQ(volumes.LastError(), 3u);
}

TEST_F(VolumesPosixTest, ALabelTheSystemTakesInPiecesIsWrittenWhole) {
  AddRoot('e');
  // One byte a call, every other call interrupted before it writes anything.
  bool interrupt = true;
  const posix::ScopedSystemCall<&posix::SystemCalls::write> pieces(
      [&](const auto& next, int fd, const void* bytes, size_t size) -> ssize_t {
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
  ASSERT_TRUE(volumes.DiskFreeSpace(u"D:\\", spc, bps, freeClusters, totalClusters));
  struct statvfs figures {};
  ASSERT_EQ(::statvfs(root.c_str(), &figures), 0);
  const uint64_t cluster = uint64_t{spc} * bps;
  EXPECT_EQ(cluster, figures.f_bsize == 2048 ? 2048u : 4096u);
  EXPECT_EQ(spc, cluster == 2048 ? 1u : 8u);
  const uint64_t bytes = uint64_t{figures.f_blocks} * figures.f_bsize;
  EXPECT_EQ(totalClusters, static_cast<uint32_t>(bytes / cluster));
}

}  // namespace
