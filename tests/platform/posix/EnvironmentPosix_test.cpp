// Environment variables and shell folders of the Linux build, as Wine gives them to a 32-bit
// program in prefixes written for each case: the conformance suite over the system variables of a
// prefix's registry, and what only this build does.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/ssText.h"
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

// A variable's value; none for "any text", where only that there is one is known.
struct VariableCase {
  const char16_t* name;
  const char16_t* value;
  const char* why;
};

// A shell folder by its CSIDL; no path for a folder the prefix does not name, which fails.
struct ShellFolderCase {
  int32_t csidl;
  const char16_t* path;
};

// A prefix of each architecture with its keys, and what a 32-bit program sees in it.
struct PrefixCase {
  const char* arch;
  const char* keys;
  std::vector<VariableCase> variables;
  std::vector<ShellFolderCase> shellFolders;
  const char16_t* programFilesX64;  // none where the system has no 64-bit Program Files
};

void PrintTo(const PrefixCase& c, std::ostream* os) {
  *os << c.arch;
}

const PrefixCase kPrefixes[] = {
    {"win64",
     kKeys,
     {
         {u"ComSpec", u"C:\\windows\\system32\\cmd.exe", ""},
         {u"COMSPEC", u"C:\\windows\\system32\\cmd.exe", "names ignore case"},
         {u"SystemDrive", u"C:", ""},
         {u"ProgramW6432", u"C:\\Program Files", ""},
         {u"ProgramFiles", u"C:\\Program Files (x86)", ""},
         {u"TEMP", u"C:\\%Unknown%\\temp", "an unknown reference stays"},
         {u"LOOP", nullptr, "a reference to itself ends"},
         {u"NotThere", u"", ""},
     },
     {
         {38, u"C:\\Program Files (x86)"},
         {0x2B, u"C:\\Program Files (x86)\\Common Files"},
         {0x24, u"C:\\windows"},
         {0x05, nullptr},
     },
     u"C:\\Program Files"},
    {"win32",
     kKeys32,
     {
         {u"ProgramW6432", u"", "a 32-bit system has no 64-bit Program Files"},
         {u"ProgramFiles", u"C:\\Program Files", ""},
         {u"SystemDrive", u"D:", ""},
         {u"ComSpec", u"", "not defined by this prefix"},
     },
     {
         {38, u"C:\\Program Files"},
     },
     nullptr},
};

class EnvironmentPosixPrefix : public testing::TestWithParam<PrefixCase> {
 protected:
  EnvironmentPosixPrefix() { prefix_.WriteSystemReg(GetParam().arch, GetParam().keys); }

 private:
  TempPrefix prefix_;
};

TEST_P(EnvironmentPosixPrefix, VariablesAsA32BitProgramSeesThem) {
  for (const VariableCase& v : GetParam().variables) {
    if (v.value) {
      EXPECT_EQ(Variable(v.name), v.value) << StringToUtf8(v.name) << ": " << v.why;
    } else {
      EXPECT_FALSE(Variable(v.name).empty()) << StringToUtf8(v.name) << ": " << v.why;
    }
  }
}

TEST_P(EnvironmentPosixPrefix, ShellFolders) {
  for (const ShellFolderCase& f : GetParam().shellFolders) {
    SCOPED_TRACE(testing::Message() << "CSIDL " << f.csidl);
    int32_t result = f.path ? -1 : 0;
    const String path = ShellFolder(f.csidl, result);
    if (f.path) {
      EXPECT_EQ(path, f.path);
      EXPECT_GE(result, 0);
    } else {
      EXPECT_LT(result, 0) << "a folder the prefix does not name";
    }
  }
  bool succeeded = !GetParam().programFilesX64;
  const String programFilesX64 = KnownProgramFilesX64(succeeded);
  if (GetParam().programFilesX64) {
    EXPECT_EQ(programFilesX64, GetParam().programFilesX64);
    EXPECT_TRUE(succeeded);
  } else {
    EXPECT_FALSE(succeeded) << "a 32-bit system has no 64-bit Program Files";
  }
}

INSTANTIATE_TEST_SUITE_P(Prefixes, EnvironmentPosixPrefix, testing::ValuesIn(kPrefixes),
                         [](const testing::TestParamInfo<PrefixCase>& param) {
                           return std::string(param.param.arch);
                         });

}  // namespace
