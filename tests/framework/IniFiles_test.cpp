/*
 * Follows a failed INI write from its numeric error code to the text the user reads.
 * WriteErrorCause names the code, WriteErrorMessage puts that name after the path and a fixed
 * sentence, and TIniFile::WriteString throws the result as an EIniFileException. CommitWrites
 * takes another route: it returns false and lists the files with their raw codes. The fixture puts
 * a FakeProfile in place of the profile service, so that failures can be arranged per path.
 */
#include "vcl/IniFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/ssExcept.h"
#include "platform/Seam.h"
#include "platform/WinError.h"
#include "support/FakeProfile.h"
#include "support/Matchers.h"
#include "vcl/WriteCause.h"

namespace {

namespace winerror = platform::winerror;

// Each code a write meets, as the user reads its cause; the codes the Linux build answers for a
// turn held past the wait (a lock violation) and for a file server that failed, and the one the
// Windows build meets under Wine when the server goes away (not ready), are among them.
TEST(WriteErrorCause, NamesTheCauseOfEachCode) {
  // Zero gives an empty cause. The largest 32-bit code is included because a signed conversion
  // would print it as -1.
  const struct {
    uint32_t code;
    const char16_t* cause;
  } cases[] = {
      {0, u""},
      {winerror::kAccessDenied, u"アクセス拒否"},
      {winerror::kNetworkAccessDenied, u"アクセス拒否"},
      {winerror::kDiskFull, u"容量不足"},
      {winerror::kHandleDiskFull, u"容量不足"},
      {winerror::kSharingViolation, u"他のプログラムが使用中"},
      {winerror::kLockViolation, u"他のプログラムが使用中"},
      {winerror::kFileNotFound, u"フォルダーまたはファイルが見つかりません"},
      {winerror::kPathNotFound, u"フォルダーまたはファイルが見つかりません"},
      {winerror::kWriteProtect, u"書き込み禁止"},
      {winerror::kRemNotList, u"ネットワークエラー"},
      {winerror::kBadNetpath, u"ネットワークエラー"},
      {winerror::kNetworkBusy, u"ネットワークエラー"},
      {winerror::kUnexpNetErr, u"ネットワークエラー"},
      {winerror::kNetnameDeleted, u"ネットワークエラー"},
      {winerror::kBadNetName, u"ネットワークエラー"},
      {winerror::kSemTimeout, u"ネットワークエラー"},
      {winerror::kNetworkUnreachable, u"ネットワークエラー"},
      {winerror::kNotReady, u"ネットワークエラー"},
      // Anything else by its number.
      {winerror::kInvalidParameter, u"エラー 87"},
      {winerror::kFileTooLarge, u"エラー 223"},
      {winerror::kGenFailure, u"エラー 31"},
      {4294967295u, u"エラー 4294967295"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WriteErrorCause(c.code), c.cause) << c.code;
  }
}

// The cause goes in parentheses after a space. 1117 has no name of its own and shows as エラー 1117,
// while 0 drops the parentheses along with the cause.
TEST(WriteErrorMessage, IsTheSystemsMessageThenTheCauseWhenOneIsKnown) {
  EXPECT_EQ(WriteErrorMessage(u"C:\\QOR\\DB001\\DRKANYO.INI", winerror::kDiskFull),
            u"C:\\QOR\\DB001\\DRKANYO.INI に書き込めません (容量不足)");
  EXPECT_EQ(WriteErrorMessage(u"C:\\QOR\\DB001\\DRKANYO.INI", 1117),
            u"C:\\QOR\\DB001\\DRKANYO.INI に書き込めません (エラー 1117)");
  EXPECT_EQ(WriteErrorMessage(u"C:\\QOR\\DB001\\DRKANYO.INI", 0),
            u"C:\\QOR\\DB001\\DRKANYO.INI に書き込めません");
}

class IniFileTest : public testing::Test {
 protected:
  // Declared before the guard that refers to it: members are destroyed in reverse order, so the
  // fake outlives the guard.
  FakeProfile profiles;
  platform::ScopedService<platform::IProfile> use{profiles};
};

TEST_F(IniFileTest, AFailedWriteRaisesTheWriteErrorWithItsCause) {
  // The first path fails with a code and the second with none, so only the first message carries a
  // cause. C:\DRKANYO.INI is not listed and its write goes through, which shows that failures are
  // kept per file.
  profiles.FailWritesTo(u"D:\\DR4DATA\\DRKANYO.INI", winerror::kWriteProtect)
      .FailWritesTo(u"E:\\DRKANYO.INI");
  TIniFile protectedFile(u"D:\\DR4DATA\\DRKANYO.INI");
  EXPECT_THAT(
      [&] { protectedFile.WriteString(u"Control", u"K", u"1"); },
      Raises<EIniFileException>(u"D:\\DR4DATA\\DRKANYO.INI に書き込めません (書き込み禁止)"));
  TIniFile silent(u"E:\\DRKANYO.INI");
  EXPECT_THAT([&] { silent.WriteString(u"Control", u"K", u"1"); },
              Raises<EIniFileException>(u"E:\\DRKANYO.INI に書き込めません"));
  TIniFile written(u"C:\\DRKANYO.INI");
  written.WriteString(u"Control", u"K", u"1");
  EXPECT_EQ(profiles.Value(u"C:\\DRKANYO.INI", u"Control", u"K"), u"1");
}

TEST_F(IniFileTest, ACommitThatFailsHandsOnEachFileWithWhy) {
  std::vector<platform::TWriteFailure> failures;
  EXPECT_TRUE(TIniFile::CommitWrites(failures));
  EXPECT_THAT(failures, testing::IsEmpty());
  // No write to this file comes first: the fake reports the failure at the commit alone. The list
  // is still empty from the successful commit above, so exactly one entry is expected.
  profiles.FailCommit(u"C:\\B\\DRKANYO.INI", winerror::kDiskFull);
  EXPECT_FALSE(TIniFile::CommitWrites(failures));
  EXPECT_THAT(failures, testing::ElementsAre(
                            platform::TWriteFailure{u"C:\\B\\DRKANYO.INI", winerror::kDiskFull}));
}

}  // namespace
