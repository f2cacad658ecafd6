// Environment variables and shell folders of the Linux build, as Wine gives them to a 32-bit
// program in prefixes written for each case: the conformance suite over the system variables of a
// prefix's registry, and what only this build does.
#include <gtest/gtest.h>

#include <string>

#include "platform/Environment.h"
#include "platform/EnvironmentConformance.h"
#include "platform/posix/TempPrefix.h"

namespace {

using platform::IEnvironment;
using platform::ILibrary;
using testprefix::TempPrefix;
using testprefix::WineQuoted;

constexpr char kKeys[] = R"reg([Software\\Microsoft\\Windows\\CurrentVersion] 0
"CommonFilesDir"="C:\\Program Files\\Common Files"
"CommonFilesDir (x86)"="C:\\Program Files (x86)\\Common Files"
"ProgramFilesDir"="C:\\Program Files"
"ProgramFilesDir (x86)"="C:\\Program Files (x86)"

[Software\\Microsoft\\Windows NT\\CurrentVersion] 0
"SystemRoot"="C:\\windows"

[System\\CurrentControlSet\\Control\\Session Manager\\Environment] 0
"ComSpec"=str(2):"%SystemRoot%\\system32\\cmd.exe"
"LOOP"=str(2):"<%LOOP%>"
"TEMP"=str(2):"%SystemDrive%\\%Unknown%\\temp"
)reg";

// The same keys on a 32-bit system, without the values for 32-bit programs.
constexpr char kKeys32[] = R"reg([Software\\Microsoft\\Windows\\CurrentVersion] 0
"ProgramFilesDir"="C:\\Program Files"

[Software\\Microsoft\\Windows NT\\CurrentVersion] 0
"SystemRoot"="D:\\WINNT"
)reg";

// The suite's variables are system variables of the prefix's registry.
class PosixEnvironmentWorld {
 public:
  PosixEnvironmentWorld() { prefix_.WriteSystemReg("win64", ""); }

  platform::IEnvironment& Environment() { return IEnvironment::Native(); }
  void Set(StringView name, StringView value) {
    values_ += "\"" + WineQuoted(name) + "\"=\"" + WineQuoted(value) + "\"\n";
    prefix_.WriteSystemReg(
        "win64",
        "[System\\\\CurrentControlSet\\\\Control\\\\Session Manager\\\\Environment] 0\n" + values_);
  }

 private:
  TempPrefix prefix_;
  std::string values_;
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Posix, EnvironmentConformance, PosixEnvironmentWorld);
}  // namespace conformance

namespace {

String Variable(StringView name, uint32_t bufferSize = 260) {
  return IEnvironment::Native().GetVariable(name, bufferSize);
}

TEST(EnvironmentPosix, VariablesOfA64BitPrefixAsA32BitProgramSeesThem) {
  TempPrefix prefix;
  prefix.WriteSystemReg("win64", kKeys);
  EXPECT_EQ(Variable(u"ComSpec"), u"C:\\windows\\system32\\cmd.exe");
  EXPECT_EQ(Variable(u"COMSPEC"), u"C:\\windows\\system32\\cmd.exe") << "names ignore case";
  EXPECT_EQ(Variable(u"SystemDrive"), u"C:");
  EXPECT_EQ(Variable(u"ProgramW6432"), u"C:\\Program Files");
  EXPECT_EQ(Variable(u"ProgramFiles"), u"C:\\Program Files (x86)");
  EXPECT_EQ(Variable(u"TEMP"), u"C:\\%Unknown%\\temp") << "an unknown reference stays";
  EXPECT_FALSE(Variable(u"LOOP").empty()) << "a reference to itself ends";
  EXPECT_EQ(Variable(u"NotThere"), u"");
}

TEST(EnvironmentPosix, A32BitPrefixHasNoProgramW6432) {
  TempPrefix prefix;
  prefix.WriteSystemReg("win32", kKeys32);
  EXPECT_EQ(Variable(u"ProgramW6432"), u"");
  EXPECT_EQ(Variable(u"ProgramFiles"), u"C:\\Program Files");
  EXPECT_EQ(Variable(u"SystemDrive"), u"D:");
  EXPECT_EQ(Variable(u"ComSpec"), u"") << "not defined by this prefix";
}

// A shell folder through the built-in library, as the common folders ask for it.
String ShellFolder(int32_t csidl, int32_t& result) {
  const platform::UniqueLibrary shfolder(u"SHFolder.DLL");
  String path;
  result =
      IEnvironment::Native().CallSHGetFolderPath(shfolder.Proc("SHGetFolderPathW"), csidl, path);
  return path;
}

String KnownProgramFilesX64(bool& succeeded) {
  const platform::UniqueLibrary shell32(u"shell32.dll");
  const platform::TGUID programFilesX64 = {
      0x6D809377, 0x6AF0, 0x444B, {0x89, 0x57, 0xA3, 0x77, 0x3F, 0x02, 0x20, 0x0E}};
  String path;
  succeeded = IEnvironment::Native().CallSHGetKnownFolderPath(shell32.Proc("SHGetKnownFolderPath"),
                                                              programFilesX64, path);
  return path;
}

TEST(EnvironmentPosix, ShellFoldersOfA64BitPrefix) {
  TempPrefix prefix;
  prefix.WriteSystemReg("win64", kKeys);
  int32_t result = -1;
  EXPECT_EQ(ShellFolder(38, result), u"C:\\Program Files (x86)");
  EXPECT_GE(result, 0);
  EXPECT_EQ(ShellFolder(0x2B, result), u"C:\\Program Files (x86)\\Common Files");
  EXPECT_EQ(ShellFolder(0x24, result), u"C:\\windows");
  ShellFolder(0x05, result);
  EXPECT_LT(result, 0) << "a folder the prefix does not name";
  bool succeeded = false;
  EXPECT_EQ(KnownProgramFilesX64(succeeded), u"C:\\Program Files");
  EXPECT_TRUE(succeeded);
}

TEST(EnvironmentPosix, ShellFoldersOfA32BitPrefix) {
  TempPrefix prefix;
  prefix.WriteSystemReg("win32", kKeys32);
  int32_t result = -1;
  EXPECT_EQ(ShellFolder(38, result), u"C:\\Program Files");
  bool succeeded = true;
  KnownProgramFilesX64(succeeded);
  EXPECT_FALSE(succeeded) << "a 32-bit system has no 64-bit Program Files";
}

}  // namespace
