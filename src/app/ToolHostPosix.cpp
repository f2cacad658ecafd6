/*
 * Serves a run's output, machine and user names and log through POSIX calls. A log can be opened
 * before the run asks for it: OpenLogAhead keeps either the log or the exception, and OpenLog
 * later hands out whichever it was for the same path. SendLogThrough swaps the kept log for one
 * that passes its records on, and WriteToLogAhead is the receiving end, turning exceptions back
 * into text.
 */
#include "ToolHostPosix.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <utility>

#include "base/ssExcept.h"
#include "platform/RecordFile.h"

namespace {

constexpr char16_t SLogWriteError[] =
    u"ログファイル '%s' に書き込めません (cannot write the log): %s";
constexpr char16_t SLogNotAFile[] =
    u"ログファイル '%s' はファイルではありません (the log is no file)";
constexpr char16_t SLogUntrusted[] =
    u"ログファイル '%s' はほかのユーザーが変更できる場所にあるため、root では書き込みません "
    u"(root writes no log where other users may change it)";

Exception LogError(StringView Path, int Error) {
  return Exception(Format(SLogWriteError, {Path, Utf8ToString(std::strerror(Error))}));
}

// The log, appended to through the system's record file.
class TPosixLog final : public TRunLog {
 public:
  TPosixLog(String Path, std::unique_ptr<platform::IRecordFile> File)
      : FPath(std::move(Path)), FFile(std::move(File)) {}
  void Forget() { FFile->Forget(); }

  void Append(std::string_view Text) override {
    if (const int error = FFile->Append(Text); error != 0) throw LogError(FPath, error);
  }

 private:
  String FPath;
  std::unique_ptr<platform::IRecordFile> FFile;
};

// The owner's side of a run: each record goes to root's side, which writes the log.
class TSentLog final : public TRunLog {
 public:
  explicit TSentLog(platform::TRecordWriter Send) : FSend(std::move(Send)) {}
  void Append(std::string_view Text) override {
    // An empty answer means written; other text becomes an exception, so a caller sees failures as
    // it does with TPosixLog.
    if (const String error = FSend(Text); !error.empty()) throw Exception(error);
  }

 private:
  platform::TRecordWriter FSend;
};

}  // namespace

void TToolHostPosix::Out(std::string_view Text) {
  std::cout << Text << std::flush;
}

void TToolHostPosix::Err(std::string_view Text) {
  std::cerr << Text << std::flush;
}

void TToolHostPosix::WindowError(std::string_view Text) {
  Err(Text);
  if (FErrorBox && ::isatty(STDERR_FILENO) == 0) FErrorBox(Text);
}

std::unique_ptr<TRunLog> TToolHostPosix::OpenLog(StringView Path) {
  // Clearing the path makes the hand-out happen once; a second call with the same path opens the
  // log anew.
  if (!FAheadPath.empty() && Path == FAheadPath) {
    FAheadPath.clear();
    if (FAheadError) std::rethrow_exception(std::exchange(FAheadError, nullptr));
    return std::move(FAheadLog);
  }
  if (!platform::MayWriteOwnFile(Path)) throw Exception(Format(SLogUntrusted, {Path}));
  platform::TOpenedRecordFile opened = platform::OpenRecordFile(Path);
  if (opened.NotAFile) throw Exception(Format(SLogNotAFile, {Path}));
  if (!opened.File) throw LogError(Path, opened.Error);
  return std::make_unique<TPosixLog>(String(Path), std::move(opened.File));
}

String TToolHostPosix::ComputerName() {
  struct utsname names {};
  return ::uname(&names) == 0 ? Utf8ToString(names.nodename) : String();
}

String TToolHostPosix::UserName() {
  const uid_t uid = ::geteuid();
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::string buffer(16384, '\0');
  // The entry's strings lie in the buffer, so the name is converted before it goes. A user without
  // an entry yields zero with a null result, and user 1000 is then named "1000".
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    return Utf8ToString(found->pw_name);
  }
  return Utf8ToString(std::to_string(uid));
}

void TToolHostPosix::OpenLogAhead(StringView Path) {
  try {
    FAheadLog = OpenLog(Path);
  } catch (const std::exception&) {
    FAheadError = std::current_exception();
  }
  // Set only after OpenLog has run: with the path already in place, that call would take the
  // hand-out branch and return an empty log.
  FAheadPath = String(Path);
}

void TToolHostPosix::SendLogThrough(platform::TRecordWriter Send) {
  // After a failed opening the kept error stays for OpenLog to raise. The cast below holds only
  // for the log OpenLogAhead made, so a second call must not follow.
  if (!FAheadLog) return;
  // Its descriptor is root's and was closed on the way into the owner's side.
  static_cast<TPosixLog&>(*FAheadLog).Forget();
  FAheadLog = std::make_unique<TSentLog>(std::move(Send));
}

String TToolHostPosix::WriteToLogAhead(std::string_view Record) {
  if (!FAheadLog) return u"no log is open";
  try {
    FAheadLog->Append(Record);
  } catch (const Exception& error) {
    return error.Message();
  }
  return {};
}

std::vector<String> TToolHostPosix::Arguments(int argc, char** argv) {
  std::vector<String> args;
  // With an argc of 0 or 1 the list stays empty.
  for (int i = 1; i < argc; ++i) args.push_back(Utf8ToString(argv[i]));
  return args;
}
