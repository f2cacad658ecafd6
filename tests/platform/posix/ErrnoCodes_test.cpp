// The Windows codes the Linux backend answers when a file function meets a condition, each the
// code Windows answers for that condition: the codes the shared backend tests pin on the Windows
// builds under Wine (a missing file, a missing folder on the way, a folder read as a file, a name
// already taken) and the codes Windows documents for the rest (access denied, a write-protected
// medium, a full disk, a folder that is not empty, a file that is no library). Each condition is
// met on the real file system in a small folder where it can be; what root cannot meet there (a
// refused permission, a read-only or full file system) is met by making the one system call that
// meets it fail with the errno Linux gives for it, every other call staying real.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/ssExcept.h"
#include "platform/ErrorState.h"
#include "platform/FileEntries.h"
#include "platform/FileSystem.h"
#include "platform/FolderListing.h"
#include "platform/Library.h"
#include "platform/WinError.h"
#include "portable/ErrnoCodes.h"
#include "support/UnixRootDrive.h"
#include "unixio/SystemCalls.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::winerror;
using platform::posix::ScopedSystemCall;
using platform::posix::SystemCalls;

bool Names(const char* path, std::string_view part) {
  return path != nullptr && std::string_view(path).find(part) != std::string_view::npos;
}
template <typename T>
bool Names(const T& /*other*/, std::string_view /*part*/) {
  return false;
}

// For the scope, each call of the entry `Entry` that names a path containing `part` fails with
// `error`; every other call is made.
template <auto Entry>
std::shared_ptr<void> Failing(std::string part, int error) {
  return std::make_shared<ScopedSystemCall<Entry>>([part, error](const auto& real, auto... args) {
    using Result = decltype(real(args...));
    if (!(Names(args, part) || ...)) return real(args...);
    errno = error;
    if constexpr (std::is_pointer_v<Result>) {
      return Result(nullptr);
    } else {
      return Result(-1);
    }
  });
}

// The code in the input/output error that reading the start of `path` raises; 0 when it reads.
uint32_t ReadCode(StringView path) {
  try {
    platform::IFileSystem::Native().ReadFileStart(path, 1);
  } catch (const EInOutError& e) {
    const std::string message = StringToUtf8(e.Message());
    const std::string lead = "(エラー ";
    const size_t at = message.rfind(lead);
    return at == std::string::npos ? ~0u : std::stoul(message.substr(at + lead.size()));
  }
  return 0;
}

platform::IFileEntries& Entries() {
  return platform::IFileEntries::Native();
}

uint32_t LastError() {
  return platform::IErrorState::Native().LastError();
}

// The thread's last error after a file-entry function; 0 when it succeeded.
uint32_t Code(bool succeeded) {
  return succeeded ? 0 : LastError();
}

// The thread's last error after starting a listing of `pattern`; 0 when it started.
uint32_t ListCode(StringView pattern) {
  platform::TFindEntry entry;
  const platform::UniqueFind find(platform::IFolderListing::Native(), pattern, entry);
  return find ? 0 : LastError();
}

uint32_t LoadCode(StringView path) {
  const platform::LibHandle library = platform::ILibrary::Native().Load(path);
  if (library == 0) return LastError();
  platform::ILibrary::Native().Free(library);
  return 0;
}

// A condition, met by a function of the backend in the test's folder (which holds the file
// "a.txt", the file "text.dll", which is no library, and the folders "Sub" and "Full", the latter
// holding a file), and the code Windows answers for it.
struct Condition {
  const char* name;
  uint32_t (*meet)();
  uint32_t windows;
};

void PrintTo(const Condition& c, std::ostream* os) {
  *os << c.name;
}

const Condition kConditions[] = {
    // ReadFile and what reads a whole file through it.
    {"ReadingAMissingFile", [] { return ReadCode(u"missing.txt"); }, kFileNotFound},
    {"ReadingInAMissingFolder", [] { return ReadCode(u"None\\a.txt"); }, kPathNotFound},
    {"ReadingAFolderAsAFile", [] { return ReadCode(u"Sub"); }, kAccessDenied},
    {"ReadingWithoutPermission",
     [] {
       const auto fault = Failing<&SystemCalls::open>("a.txt", EACCES);
       return ReadCode(u"a.txt");
     },
     kAccessDenied},
    {"ReadingAFileTheSystemRefuses",
     [] {
       const auto fault = Failing<&SystemCalls::open>("a.txt", EPERM);
       return ReadCode(u"a.txt");
     },
     kAccessDenied},
    // DeleteFile, CreateDirectory, RemoveDirectory and FindFirstFile.
    {"DeletingAMissingFile", [] { return Code(Entries().EraseFile(u"missing.txt")); },
     kFileNotFound},
    {"DeletingInAMissingFolder", [] { return Code(Entries().EraseFile(u"None\\a.txt")); },
     kPathNotFound},
    {"DeletingWithoutPermission",
     [] {
       const auto fault = Failing<&SystemCalls::unlinkat>("a.txt", EACCES);
       return Code(Entries().EraseFile(u"a.txt"));
     },
     kAccessDenied},
    {"DeletingAnotherUsersFileInASharedFolder",
     [] {
       const auto fault = Failing<&SystemCalls::unlinkat>("a.txt", EPERM);
       return Code(Entries().EraseFile(u"a.txt"));
     },
     kAccessDenied},
    {"DeletingOnAReadOnlyMedium",
     [] {
       const auto fault = Failing<&SystemCalls::unlinkat>("a.txt", EROFS);
       return Code(Entries().EraseFile(u"a.txt"));
     },
     kWriteProtect},
    {"MakingAFolderThatExists", [] { return Code(Entries().MakeDirectory(u"Sub")); },
     kAlreadyExists},
    {"MakingAFolderInAMissingFolder", [] { return Code(Entries().MakeDirectory(u"None\\New")); },
     kPathNotFound},
    {"MakingAFolderOnAFullDisk",
     [] {
       const auto fault = Failing<&SystemCalls::mkdir>("New", ENOSPC);
       return Code(Entries().MakeDirectory(u"New"));
     },
     kDiskFull},
    {"MakingAFolderOnAReadOnlyMedium",
     [] {
       const auto fault = Failing<&SystemCalls::mkdir>("New", EROFS);
       return Code(Entries().MakeDirectory(u"New"));
     },
     kWriteProtect},
    {"RemovingAFolderThatIsNotEmpty", [] { return Code(Entries().EraseDirectory(u"Full")); },
     kDirNotEmpty},
    {"RemovingAMissingFolder", [] { return Code(Entries().EraseDirectory(u"None")); },
     kFileNotFound},
    {"ListingAMissingFolder", [] { return ListCode(u"None\\*.*"); }, kPathNotFound},
    {"ListingAFolderWithoutPermission",
     [] {
       const auto fault = Failing<&SystemCalls::opendir>("Sub", EACCES);
       return ListCode(u"Sub\\*.*");
     },
     kAccessDenied},
    // CreateFile making a new file.
    {"CreatingAFileThatExists", [] { return Code(Entries().CreateNewFile(u"a.txt")); },
     kFileExists},
    {"CreatingAFileInAMissingFolder", [] { return Code(Entries().CreateNewFile(u"None\\n.txt")); },
     kPathNotFound},
    {"CreatingAFileWithoutPermission",
     [] {
       const auto fault = Failing<&SystemCalls::open>("n.txt", EACCES);
       return Code(Entries().CreateNewFile(u"n.txt"));
     },
     kAccessDenied},
    {"CreatingAFileOnAFullDisk",
     [] {
       const auto fault = Failing<&SystemCalls::open>("n.txt", ENOSPC);
       return Code(Entries().CreateNewFile(u"n.txt"));
     },
     kDiskFull},
    {"CreatingAFileOnAReadOnlyMedium",
     [] {
       const auto fault = Failing<&SystemCalls::open>("n.txt", EROFS);
       return Code(Entries().CreateNewFile(u"n.txt"));
     },
     kWriteProtect},
    // LoadLibrary.
    {"LoadingAMissingLibrary", [] { return LoadCode(u".\\missing.dll"); }, kModNotFound},
    {"LoadingAFolderAsALibrary", [] { return LoadCode(u".\\Sub"); }, kModNotFound},
    {"LoadingAFileThatIsNoLibrary", [] { return LoadCode(u".\\text.dll"); }, kBadExeFormat},
};

// A fresh current folder of the test's own, on the drive that holds the Unix root.
class ErrnoCodes : public testing::TestWithParam<Condition> {
 protected:
  ErrnoCodes()
      : saved_(fs::current_path()),
        folder_(fs::temp_directory_path() /
                ("dr4errno-" + std::to_string(std::random_device()()))) {
    fs::create_directories(folder_ / "Sub");
    fs::create_directories(folder_ / "Full");
    std::ofstream(folder_ / "Full" / "inside.txt") << "x";
    std::ofstream(folder_ / "a.txt") << "a";
    std::ofstream(folder_ / "text.dll") << "no library";
    fs::current_path(folder_);
  }
  ~ErrnoCodes() override {
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

 private:
  testsupport::UnixRootDrive drives_;
  fs::path saved_;
  fs::path folder_;
};

TEST_P(ErrnoCodes, AnswerWhatWindowsAnswers) {
  platform::IErrorState::Native().SetLastError(0);
  EXPECT_EQ(GetParam().meet(), GetParam().windows);
}

INSTANTIATE_TEST_SUITE_P(Conditions, ErrnoCodes, testing::ValuesIn(kConditions),
                         [](const testing::TestParamInfo<Condition>& param) {
                           return std::string(param.param.name);
                         });

// The access-rights library meets in its own process what the refusal tests there meet for real
// (a missing folder, a file named as one, a file system without ACLs, an empty name); what root
// cannot meet there comes as the code the security functions answer on Windows: a refused
// permission and a read-only medium are access denied, no memory is not enough memory. An errno
// that no Windows code stands for stays readable under the application bit.
TEST(ErrnoCodesAcl, WhatRootCannotMeetAnswersAsTheSecurityFunctions) {
  const std::pair<int, uint32_t> cases[] = {
      {EACCES, kAccessDenied},
      {EPERM, kAccessDenied},
      {EROFS, kAccessDenied},
      {ENOMEM, kNotEnoughMemory},
      {EIO, kApplicationErrorMask | EIO},
  };
  for (const auto& [error, code] : cases) {
    EXPECT_EQ(platform::posix::AclErrorCode(error), code) << "errno " << error;
  }
}

TEST(ErrnoCodesHresult, AWindowsCodeIsCarriedInTheWin32FacilityAndSuccessStaysZero) {
  EXPECT_EQ(HresultFromWin32(kInvalidParameter), static_cast<int32_t>(0x80070057));  // E_INVALIDARG
  EXPECT_EQ(HresultFromWin32(kFileNotFound), static_cast<int32_t>(0x80070002));
  EXPECT_EQ(HresultFromWin32(0), 0);
}

}  // namespace
