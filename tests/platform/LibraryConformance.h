// What every library service must do alike, the native one of each platform and the unit tests'
// fake: written once, instantiated for each with a world that places the family's folder library
// (or a stand-in of it) where the suite asks.
//
// A world W gives:
//   platform::ILibrary& Library();
//   String Root();                        a Windows folder of the test's own
//   void Install(StringView relative, bool lackingTempFolder);
//                                         the folder library at Root() + "\" + relative
//   void InstallBesideProgram();          the folder library in the executable's folder
//   void WriteForeign(StringView relative);  a file there that is no library
// and its folder library answers for a company root of "D:\Company".
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/Library.h"

namespace conformance {

using FolderFunction = const char* DR4_WINAPI();

template <class World>
class LibraryConformance : public testing::Test {
 protected:
  platform::ILibrary& Library() { return world.Library(); }

  platform::UniqueLibrary Load(StringView fileName) {
    return platform::UniqueLibrary(Library(), Library().Load(fileName));
  }

  // The answer of an export of the folder library; "(missing)" when it lacks the export.
  static std::string CallFolder(const platform::UniqueLibrary& library, const char* name) {
    const platform::LibProc proc = library.Proc(name);
    return proc ? platform::As<FolderFunction>(proc)() : "(missing)";
  }

  World world;
};

TYPED_TEST_SUITE_P(LibraryConformance);

TYPED_TEST_P(LibraryConformance, APathLoadsTheFileItNamesWithItsExports) {
  this->world.Install(u"QOR\\Bin\\qor3fldr.dll", false);
  // Names compare without regard to case, as on Windows.
  const platform::UniqueLibrary library =
      this->Load(this->world.Root() + u"\\qor\\BIN\\QOR3FLDR.DLL");
  ASSERT_TRUE(library);
  EXPECT_EQ(this->CallFolder(library, "QOR_GetBinFolder"), "D:\\Company\\Bin");
  EXPECT_EQ(this->CallFolder(library, "QOR_GetTempFolder"), "D:\\Company\\Temp");
  EXPECT_EQ(library.Proc("QOR_GetNothing"), nullptr);
}

TYPED_TEST_P(LibraryConformance, AVariantLackingAnExportLoadsWithoutIt) {
  this->world.Install(u"QOR3FLDR.DLL", true);
  const platform::UniqueLibrary library = this->Load(this->world.Root() + u"\\QOR3FLDR.DLL");
  ASSERT_TRUE(library);
  EXPECT_EQ(this->CallFolder(library, "QOR_GetTempFolder"), "(missing)");
  EXPECT_EQ(this->CallFolder(library, "QOR_GetDataFolder"), "D:\\Company\\Data");
  EXPECT_EQ(this->CallFolder(library, "QOR_GetCompanyRootFolder"), "D:\\Company");
}

TYPED_TEST_P(LibraryConformance, NothingLoadsFromAMissingOrForeignFile) {
  this->world.WriteForeign(u"NotALibrary.DLL");
  const String root = this->world.Root();
  for (const String& path : {root + u"\\Missing.DLL", root + u"\\NotALibrary.DLL",
                             String(u"Q:\\QOR3FLDR.DLL"), String()}) {
    EXPECT_EQ(this->Library().Load(path), 0u) << StringToUtf8(path);
  }
}

TYPED_TEST_P(LibraryConformance, TheExecutablesPathLeadsBackToItsFolder) {
  this->world.InstallBesideProgram();
  String path = this->Library().ExeFileName();
  ASSERT_NE(path.rfind(u'\\'), String::npos) << StringToUtf8(path);
  path = path.substr(0, path.rfind(u'\\') + 1) + u"QOR3FLDR.DLL";
  const platform::UniqueLibrary library = this->Load(path);
  ASSERT_TRUE(library) << StringToUtf8(path);
  EXPECT_EQ(this->CallFolder(library, "QOR_GetCompanyRootFolder"), "D:\\Company");
}

REGISTER_TYPED_TEST_SUITE_P(LibraryConformance, APathLoadsTheFileItNamesWithItsExports,
                            AVariantLackingAnExportLoadsWithoutIt,
                            NothingLoadsFromAMissingOrForeignFile,
                            TheExecutablesPathLeadsBackToItsFolder);

}  // namespace conformance
