#include "drives/ssFileSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "drives/DriveFixture.h"

namespace {

using drivetest::DriveFixture;
using testing::ElementsAre;

class FileSystemTest : public DriveFixture {};

struct NameCase {
  const char16_t* name;
  bool fat16, fat32, ntfs, hpfs;
};

class FileSystemNames : public FileSystemTest, public testing::WithParamInterface<NameCase> {};

TEST_P(FileSystemNames, EachPredicateComparesTheWholeNameExactly) {
  const NameCase& c = GetParam();
  volumes.Drive(u'C').info.FileSystemName = c.name;
  TssFileSystem fs(u'C');
  EXPECT_EQ(fs.IsFAT16(), c.fat16);
  EXPECT_EQ(fs.IsFAT32(), c.fat32);
  EXPECT_EQ(fs.IsNTFS(), c.ntfs);
  EXPECT_EQ(fs.IsHPFS(), c.hpfs);
  EXPECT_EQ(fs.FileSystemName(), c.name);
}

INSTANTIATE_TEST_SUITE_P(Names, FileSystemNames,
                         testing::Values(NameCase{u"FAT", true, false, false, false},
                                         NameCase{u"FAT32", false, true, false, false},
                                         NameCase{u"NTFS", false, false, true, false},
                                         NameCase{u"HPFS", false, false, false, true},
                                         NameCase{u"fat", false, false, false, false},
                                         NameCase{u"ntfs", false, false, false, false},
                                         NameCase{u"exFAT", false, false, false, false},
                                         NameCase{u"CDFS", false, false, false, false},
                                         NameCase{u"UDF", false, false, false, false},
                                         NameCase{u"NTFS ", false, false, false, false},
                                         NameCase{u"", false, false, false, false}));

TEST_F(FileSystemTest, ConstructionAsksNothingAndUpperCasesTheLetter) {
  volumes.Drive(u'D');
  TssFileSystem fs(u'd');
  EXPECT_TRUE(volumes.volumeRoots.empty());
  EXPECT_EQ(fs.DriveLetter(), u'D');
  fs.FileSystemName();
  EXPECT_THAT(volumes.volumeRoots, ElementsAre(u"D:\\"));
}

TEST_F(FileSystemTest, ANameIsKeptUntilTheLetterIsAssignedAgain) {
  volumes.Drive(u'C').info.FileSystemName = u"FAT32";
  TssFileSystem fs(u'C');
  EXPECT_TRUE(fs.IsFAT32());
  volumes.Drive(u'C').info.FileSystemName = u"NTFS";  // the medium changed
  EXPECT_TRUE(fs.IsFAT32());
  EXPECT_FALSE(fs.IsNTFS());
  EXPECT_EQ(volumes.volumeRoots.size(), 1u);

  fs.SetDriveLetter(u'C');
  EXPECT_TRUE(fs.IsNTFS());
  EXPECT_EQ(volumes.volumeRoots.size(), 2u);
}

TEST_F(FileSystemTest, AFailedFetchIsEmptyAndIsTriedAgain) {
  volumes.Drive(u'E').volumeError = 21;
  TssFileSystem fs(u'E');
  EXPECT_EQ(fs.FileSystemName(), u"");
  EXPECT_FALSE(fs.IsNTFS());
  EXPECT_EQ(volumes.volumeRoots.size(), 2u);
  volumes.Drive(u'E').volumeError = 0;
  EXPECT_TRUE(fs.IsNTFS());
}

TEST_F(FileSystemTest, TheNameEndsAtItsFirstNul) {
  volumes.Drive(u'C').info.FileSystemName = String(u"FAT\0junk", 8);
  TssFileSystem fs(u'C');
  EXPECT_TRUE(fs.IsFAT16());
}

TEST_F(FileSystemTest, AnyCharacterIsAcceptedAsALetter) {
  TssFileSystem fs(u'1');
  EXPECT_EQ(fs.DriveLetter(), u'1');
  EXPECT_EQ(fs.FileSystemName(), u"");
  EXPECT_THAT(volumes.volumeRoots, ElementsAre(u"1:\\"));
}

}  // namespace
