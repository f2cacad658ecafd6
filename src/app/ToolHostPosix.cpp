#include "ToolHostPosix.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <utility>

#include "base/ssExcept.h"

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

// The log file's descriptor, closed when its owner goes.
class TLogDescriptor {
 public:
  explicit TLogDescriptor(int Fd) : FFd(Fd) {}
  ~TLogDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  TLogDescriptor(TLogDescriptor&& Other) noexcept : FFd(std::exchange(Other.FFd, -1)) {}
  TLogDescriptor(const TLogDescriptor&) = delete;
  // Lets go of the descriptor without closing it (a child process that closed it already).
  void Forget() { FFd = -1; }
  TLogDescriptor& operator=(const TLogDescriptor&) = delete;
  TLogDescriptor& operator=(TLogDescriptor&&) = delete;

  bool Valid() const { return FFd >= 0; }
  int Get() const { return FFd; }

 private:
  int FFd;
};

// Releases the record lock on a descriptor (none for -1) when it goes.
struct TUnlock {
  explicit TUnlock(int Descriptor) : Fd(Descriptor) {}
  int Fd;
  TUnlock(const TUnlock&) = delete;
  TUnlock& operator=(const TUnlock&) = delete;
  ~TUnlock() {
    if (Fd < 0) return;
    struct flock whole {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    ::fcntl(Fd, F_SETLK, &whole);
  }
};

class TPosixLog final : public TRunLog {
 public:
  TPosixLog(String Path, TLogDescriptor File) : FPath(std::move(Path)), FFile(std::move(File)) {}
  void Forget() { FFile.Forget(); }

  void Append(std::string_view Text) override {
    // Runs on other machines append to a log on a share at the same moment: a lock on the whole
    // file (a record lock, which NFS and SMB carry to the server) keeps each record whole, and
    // the record goes where the file ends once the lock is held. The file is not opened for
    // appending: some network clients fail that and then every call for seconds after (the FUSE
    // SMB client loses its connection).
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int locked = 0;
    while ((locked = ::fcntl(FFile.Get(), F_SETLKW, &whole)) != 0 && errno == EINTR) {
    }
    if (locked != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
      throw LogError(FPath, errno);
    }
    const TUnlock unlock(locked == 0 ? FFile.Get() : -1);
    struct stat st {};
    if (::fstat(FFile.Get(), &st) != 0) throw LogError(FPath, errno);
    off_t end = st.st_size;
    while (!Text.empty()) {
      const ssize_t written = ::pwrite(FFile.Get(), Text.data(), Text.size(), end);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) throw LogError(FPath, written < 0 ? errno : EIO);
      Text.remove_prefix(static_cast<size_t>(written));
      end += written;
    }
    if (::fsync(FFile.Get()) != 0 && errno != EINVAL) throw LogError(FPath, errno);
  }

 private:
  String FPath;
  TLogDescriptor FFile;
};

// The owner's side of a run: each record goes to root's side, which writes the log.
class TSentLog final : public TRunLog {
 public:
  explicit TSentLog(platform::TRecordWriter Send) : FSend(std::move(Send)) {}
  void Append(std::string_view Text) override {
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
  if (!FAheadPath.empty() && Path == FAheadPath) {
    FAheadPath.clear();
    if (FAheadError) std::rethrow_exception(std::exchange(FAheadError, nullptr));
    return std::move(FAheadLog);
  }
  if (!platform::MayWriteOwnFile(Path)) throw Exception(Format(SLogUntrusted, {Path}));
  const std::string path = StringToUtf8(Path);
  // A link at the log's name is not followed, and a FIFO there neither waits for a reader nor
  // takes the records.
  TLogDescriptor File(::open(
      path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0644));
  if (!File.Valid()) throw LogError(Path, errno);
  struct stat st {};
  if (::fstat(File.Get(), &st) != 0) throw LogError(Path, errno);
  if (!S_ISREG(st.st_mode)) throw Exception(Format(SLogNotAFile, {Path}));
  return std::make_unique<TPosixLog>(String(Path), std::move(File));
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
  FAheadPath = String(Path);
}

void TToolHostPosix::SendLogThrough(platform::TRecordWriter Send) {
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
  for (int i = 1; i < argc; ++i) args.push_back(Utf8ToString(argv[i]));
  return args;
}
