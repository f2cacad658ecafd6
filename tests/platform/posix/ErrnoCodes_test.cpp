// The Windows codes each family of functions answers for an errno, side by side: the families
// part ways on purpose, and each column holds the answers that Windows gives under Wine.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string>

#include "platform/WinError.h"
#include "posix/ErrnoCodes.h"

namespace {

using namespace platform::winerror;
namespace posix = platform::posix;

// An errno that a family passes on as the access-rights library's own code.
constexpr uint32_t Own(int error) {
  return kApplicationErrorMask | static_cast<uint32_t>(error);
}

struct ErrnoRow {
  const char* name;
  int error;
  uint32_t fileRead;
  uint32_t fileOp;
  uint32_t createNewFile;
  uint32_t libraryLoad;
  uint32_t acl;
};

// Columns: ReadFile, file operations, CreateFile of a new file, LoadLibrary, QOR_AddAce.
const ErrnoRow kRows[] = {
    {"ENOENT", ENOENT, kFileNotFound, kPathNotFound, kPathNotFound, kModNotFound, kFileNotFound},
    {"ENOTDIR", ENOTDIR, kPathNotFound, kPathNotFound, kPathNotFound, kModNotFound, kPathNotFound},
    {"EACCES", EACCES, kAccessDenied, kAccessDenied, kAccessDenied, kModNotFound, kAccessDenied},
    {"EPERM", EPERM, kAccessDenied, kAccessDenied, kAccessDenied, kModNotFound, kAccessDenied},
    {"EISDIR", EISDIR, kAccessDenied, kGenFailure, kGenFailure, kModNotFound, Own(EISDIR)},
    {"EFBIG", EFBIG, kFileTooLarge, kGenFailure, kGenFailure, kModNotFound, Own(EFBIG)},
    {"EROFS", EROFS, kReadFault, kWriteProtect, kWriteProtect, kModNotFound, kAccessDenied},
    {"EEXIST", EEXIST, kReadFault, kAlreadyExists, kFileExists, kModNotFound, Own(EEXIST)},
    {"ENOTEMPTY", ENOTEMPTY, kReadFault, kDirNotEmpty, kDirNotEmpty, kModNotFound, Own(ENOTEMPTY)},
    {"ENOSPC", ENOSPC, kReadFault, kDiskFull, kDiskFull, kModNotFound, Own(ENOSPC)},
    {"ENOMEM", ENOMEM, kReadFault, kGenFailure, kGenFailure, kModNotFound, kNotEnoughMemory},
    {"ENOTSUP", ENOTSUP, kReadFault, kGenFailure, kGenFailure, kModNotFound, kNotSupported},
    {"EINVAL", EINVAL, kReadFault, kGenFailure, kGenFailure, kModNotFound, kInvalidParameter},
    {"ENOEXEC", ENOEXEC, kReadFault, kGenFailure, kGenFailure, kBadExeFormat, Own(ENOEXEC)},
    {"EIO", EIO, kReadFault, kGenFailure, kGenFailure, kModNotFound, Own(EIO)},
};

void PrintTo(const ErrnoRow& row, std::ostream* os) {
  *os << row.name;
}

class ErrnoCodes : public testing::TestWithParam<ErrnoRow> {};

TEST_P(ErrnoCodes, EachFamilyAnswersItsOwnCode) {
  const ErrnoRow& row = GetParam();
  EXPECT_EQ(posix::FileReadErrorCode(row.error), row.fileRead) << "file read";
  EXPECT_EQ(posix::FileOpErrorCode(row.error), row.fileOp) << "file operation";
  EXPECT_EQ(posix::CreateNewFileErrorCode(row.error), row.createNewFile) << "new file";
  EXPECT_EQ(posix::LibraryLoadErrorCode(row.error), row.libraryLoad) << "library load";
  EXPECT_EQ(posix::AclErrorCode(row.error), row.acl) << "ACL";
}

INSTANTIATE_TEST_SUITE_P(Errnos, ErrnoCodes, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<ErrnoRow>& param) {
                           return std::string(param.param.name);
                         });

TEST(ErrnoCodesHresult, AWindowsCodeIsCarriedInTheWin32FacilityAndSuccessStaysZero) {
  EXPECT_EQ(HresultFromWin32(kInvalidParameter), static_cast<int32_t>(0x80070057));  // E_INVALIDARG
  EXPECT_EQ(HresultFromWin32(kFileNotFound), static_cast<int32_t>(0x80070002));
  EXPECT_EQ(HresultFromWin32(0), 0);
}

}  // namespace
