// What every file-system service must answer alike, the native one of each platform and the unit
// tests' fake: written once, instantiated for each with a world that places files and folders
// where the suite asks.
//
// A world W gives:
//   platform::IFileSystem& Files();
//   String Root();                        an existing folder of the test's own, named from its
//                                         drive ("X:\...")
//   void File(StringView relative, std::string_view bytes);
//                                         a file at Root() + "\" + relative, its folders made
//   void Folder(StringView relative);     a folder there, its parents made
//   void ReadOnly(StringView relative, bool on);
//                                         makes the file there read-only, or writable again
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/ssExcept.h"
#include "platform/FileSystem.h"
#include "support/Matchers.h"

namespace conformance {

template <class World>
class FileSystemConformance : public testing::Test {
 protected:
  platform::IFileSystem& Files() { return world.Files(); }
  String PathOf(StringView relative) { return world.Root() + u"\\" + String(relative); }

  std::string Read(const String& path, size_t count) {
    const std::vector<uint8_t> bytes = Files().ReadFileStart(path, count);
    return std::string(bytes.begin(), bytes.end());
  }

  World world;
};

TYPED_TEST_SUITE_P(FileSystemConformance);

TYPED_TEST_P(FileSystemConformance, TellsFilesFromFolders) {
  this->world.File(u"App\\QORSetup.ini", "x");
  this->world.Folder(u"Dir\\QORSetup.ini");  // a folder named like the file
  this->world.File(u"データ\\DRKANYO.INI", "x");
  const String root = this->world.Root();
  const struct Case {
    String path;
    bool file;
    bool folder;
  } cases[] = {
      {this->PathOf(u"App\\QORSetup.ini"), true, false},
      {this->PathOf(u"app\\qorsetup.INI"), true, false},
      {this->PathOf(u"App/QORSetup.ini"), true, false},
      {this->PathOf(u"App"), false, true},
      {this->PathOf(u"App\\"), false, true},
      {this->PathOf(u"APP"), false, true},
      {root, false, true},
      {root.substr(0, 3), false, true},  // the drive's root
      {this->PathOf(u"Dir\\QORSetup.ini"), false, true},
      {this->PathOf(u"App\\QORSetup.ini\\"), false, false},
      {this->PathOf(u"App\\missing.ini"), false, false},
      {this->PathOf(u"Missing\\QORSetup.ini"), false, false},
      {this->PathOf(u"App\\" + String(300, u'x')), false, false},
      {this->PathOf(u"データ\\DRKANYO.INI"), true, false},
      {this->PathOf(u"データ"), false, true},
      {u"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.path));
    EXPECT_EQ(this->Files().FileExists(c.path), c.file);
    EXPECT_EQ(this->Files().DirectoryExists(c.path), c.folder);
  }
}

// As for every path given to Windows, the name ends at its first NUL.
TYPED_TEST_P(FileSystemConformance, APathEndsAtItsFirstNul) {
  this->world.File(u"App\\QORSetup.ini", "x");
  EXPECT_TRUE(this->Files().FileExists(this->PathOf(u"App\\QORSetup.ini") + u'\0' + u"\\x"));
  EXPECT_TRUE(this->Files().DirectoryExists(this->PathOf(u"App") + u'\0' + u"QORSetup.ini"));
  EXPECT_FALSE(this->Files().FileExists(this->PathOf(u"App") + u'\0' + u"\\QORSetup.ini"));
}

TYPED_TEST_P(FileSystemConformance, ReadsUpToTheCountFromTheStart) {
  this->world.File(u"ten.bin", "0123456789");
  this->world.File(u"empty.bin", "");
  this->world.File(u"binary.bin", std::string("\0\xff\r\n\x1a"
                                              "a",
                                              6));
  const struct Case {
    const char16_t* relative;
    size_t count;
    std::string bytes;
  } cases[] = {
      {u"ten.bin", 4, "0123"},
      {u"ten.bin", 10, "0123456789"},
      {u"TEN.BIN", 22, "0123456789"},  // a shorter file gives what it has
      {u"ten.bin", 0, ""},
      {u"empty.bin", 22, ""},
      {u"binary.bin", 6,
       std::string("\0\xff\r\n\x1a"
                   "a",
                   6)},
      {u"binary.bin", 2, std::string("\0\xff", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(this->Read(this->PathOf(c.relative), c.count), c.bytes)
        << StringToUtf8(c.relative) << " " << c.count;
  }
}

// The error names the path as given and the system's error code: 2 for a missing file, 3 for a
// file in a missing folder, 5 for a folder.
TYPED_TEST_P(FileSystemConformance, WhatCannotBeReadRaisesAnInputOutputErrorWithTheSystemsCode) {
  this->world.Folder(u"Folder");
  const struct Case {
    String path;
    const char16_t* code;
  } cases[] = {
      {this->PathOf(u"missing.bin"), u"2"},
      {this->PathOf(u"Missing\\file.bin"), u"3"},
      {this->PathOf(u"Folder"), u"5"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT([&] { this->Read(c.path, 22); },
                Raises<EInOutError>(u"ファイル '" + c.path + u"' を読み込めません (エラー " +
                                    c.code + u")"))
        << StringToUtf8(c.path);
  }
}

// A check tells a file that a write would fail on: only an existing read-only file is one here.
TYPED_TEST_P(FileSystemConformance, TellsAFileThatMayNotBeWritten) {
  this->world.File(u"DRKANYO.INI", "[Control]\r\n");
  this->world.File(u"Locked\\DRKANYO.INI", "[Control]\r\n");
  this->world.ReadOnly(u"Locked\\DRKANYO.INI", true);
  EXPECT_TRUE(this->Files().FileWritable(this->PathOf(u"DRKANYO.INI")));
  EXPECT_FALSE(this->Files().FileWritable(this->PathOf(u"Locked\\DRKANYO.INI")));
  EXPECT_FALSE(this->Files().FileWritable(this->PathOf(u"locked\\drkanyo.ini")));
  EXPECT_TRUE(this->Files().FileWritable(this->PathOf(u"Locked\\missing.ini")));
  EXPECT_TRUE(this->Files().FileWritable(this->PathOf(u"Locked")));
  this->world.ReadOnly(u"Locked\\DRKANYO.INI", false);
  EXPECT_TRUE(this->Files().FileWritable(this->PathOf(u"Locked\\DRKANYO.INI")));
}

REGISTER_TYPED_TEST_SUITE_P(FileSystemConformance, TellsFilesFromFolders, APathEndsAtItsFirstNul,
                            ReadsUpToTheCountFromTheStart,
                            WhatCannotBeReadRaisesAnInputOutputErrorWithTheSystemsCode,
                            TellsAFileThatMayNotBeWritten);

}  // namespace conformance
