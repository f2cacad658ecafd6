#include "vcl/WriteCause.h"

#include "base/ssExcept.h"
#include "platform/WinError.h"

namespace {

namespace winerror = platform::winerror;

constexpr char16_t kDenied[] = u"アクセス拒否";
constexpr char16_t kFull[] = u"容量不足";
constexpr char16_t kInUse[] = u"他のプログラムが使用中";
constexpr char16_t kNotFound[] = u"フォルダーまたはファイルが見つかりません";
constexpr char16_t kProtected[] = u"書き込み禁止";
constexpr char16_t kNetwork[] = u"ネットワークエラー";

struct Cause {
  uint32_t code;
  const char16_t* text;
};

// The codes a write meets on Windows, and those the Linux build answers for the same failures
// (a turn another holds past the wait is a lock violation there, a file server that fails or
// has gone a network error). Under Wine a share whose server went away answers "not ready".
constexpr Cause kCauses[] = {
    {winerror::kAccessDenied, kDenied},
    {winerror::kNetworkAccessDenied, kDenied},
    {winerror::kDiskFull, kFull},
    {winerror::kHandleDiskFull, kFull},
    {winerror::kSharingViolation, kInUse},
    {winerror::kLockViolation, kInUse},
    {winerror::kFileNotFound, kNotFound},
    {winerror::kPathNotFound, kNotFound},
    {winerror::kWriteProtect, kProtected},
    {winerror::kRemNotList, kNetwork},
    {winerror::kBadNetpath, kNetwork},
    {winerror::kNetworkBusy, kNetwork},
    {winerror::kUnexpNetErr, kNetwork},
    {winerror::kNetnameDeleted, kNetwork},
    {winerror::kBadNetName, kNetwork},
    {winerror::kSemTimeout, kNetwork},
    {winerror::kNetworkUnreachable, kNetwork},
    {winerror::kNotReady, kNetwork},
};

}  // namespace

String WriteErrorCause(uint32_t Code) {
  if (Code == 0) return {};
  for (const Cause& cause : kCauses) {
    if (cause.code == Code) return cause.text;
  }
  return u"エラー " + IntToStr(Code);
}

String WriteErrorMessage(StringView File, uint32_t Code) {
  String message = Format(SIniFileWriteError, {File});
  const String cause = WriteErrorCause(Code);
  if (!cause.empty()) message += u" (" + cause + u")";
  return message;
}
