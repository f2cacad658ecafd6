// Root's run on another user's prefix, split in two: the owner's side, a child process detached
// from root's terminal (setsid) with the owner's identity, does the run; root's side relays the
// terminal and writes the log. The owner's side may run the owner's code (the family's libraries in
// the prefix), so nothing of root's is left within its reach: no controlling terminal (a program on
// root's terminal could push input into root's shell), no descriptor (the log could be cut or
// forged), no environment or working folder of root's.
//
// Our own code rather than setpriv, runuser or su --pty: the owner's side must keep the prefix
// opened once by root's side, and hand its records back for the log, which those tools cannot.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/PrefixOwner.h"
#include "unixio/SystemCalls.h"
#include "unixio/UnixFile.h"
#include "wineprefix/PrefixOwner.h"
#include "wineprefix/WinePrefix.h"

namespace platform {
namespace {

using posix::FileDescriptor;

// A record for the log is sent as its length (4 bytes, host order) and its bytes; each is
// answered the same way with the error text, empty when written. A record larger than any run's
// is refused.
constexpr uint32_t kLargestRecord = 64u << 20;
// How long root's side still relays the owner's output after the child ended (a process the
// child left behind may hold the pipes open).
constexpr int kDrainMilliseconds = 1000;

volatile sig_atomic_t gChild = 0;

void EndChild(int) {
  if (gChild > 0) posix::Sys().kill(static_cast<pid_t>(gChild), SIGTERM);
}

String Failed(const char* step) {
  return Utf8ToString(std::string(step) + ": " + std::strerror(errno));
}

struct Pipe {
  FileDescriptor read, write;
  bool Open() {
    int fds[2];
    if (posix::Sys().pipe2(fds, O_CLOEXEC) != 0) return false;
    read = FileDescriptor(fds[0]);
    write = FileDescriptor(fds[1]);
    return true;
  }
};

bool ReadExactly(int fd, void* buffer, size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = posix::Sys().read(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool SendFrame(int fd, std::string_view bytes) {
  const auto size = static_cast<uint32_t>(bytes.size());
  return posix::WriteAll(fd, std::string_view(reinterpret_cast<const char*>(&size), sizeof size)) &&
         posix::WriteAll(fd, bytes);
}

// Closes every descriptor but 0, 1, 2 and those in `keep`.
void CloseAllBut(std::vector<int> keep) {
  std::sort(keep.begin(), keep.end());
  unsigned from = 3;
  for (const int fd : keep) {
    if (fd < 3) continue;
    if (static_cast<unsigned>(fd) > from) {
      posix::Sys().close_range(from, static_cast<unsigned>(fd) - 1, 0);
    }
    from = static_cast<unsigned>(fd) + 1;
  }
  posix::Sys().close_range(from, ~0u, 0);
}

// The owner's environment: the locale and terminal type root's side runs with, the owner's
// names and home as TakePrefixOwnersIdentity set them, a plain PATH; nothing else of root's.
void OwnersEnvironment() {
  std::vector<std::pair<std::string, std::string>> kept;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string name(text.substr(0, equals));
    if (name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_") || name == "TERM" ||
        name == "TZ" || name == "HOME" || name == "USER" || name == "LOGNAME" ||
        name == "WINEPREFIX") {
      kept.emplace_back(name, std::string(text.substr(equals + 1)));
    }
  }
  ::clearenv();
  for (const auto& [name, value] : kept) ::setenv(name.c_str(), value.c_str(), 1);
  ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
}

// The owner's side, in the child; never returns.
[[noreturn]] void OwnersSide(const TPrefixOwner& owner, const std::string& workingFolder,
                             Pipe& input, Pipe& output, Pipe& errors, Pipe& records, Pipe& answers,
                             const std::function<int(const TRecordWriter&)>& run,
                             const std::function<int(const String&)>& identityFailed,
                             int failureCode) {
  posix::Sys().setsid();
  if (posix::Sys().dup2(input.read.get(), 0) < 0 || posix::Sys().dup2(output.write.get(), 1) < 0 ||
      posix::Sys().dup2(errors.write.get(), 2) < 0) {
    ::_exit(failureCode);
  }
  const int sendTo = records.write.get();
  const int answersFrom = answers.read.get();
  std::vector<int> keep = {sendTo, answersFrom};
  if (owner.Opened)
    keep.push_back(static_cast<const posix::OpenedPrefix*>(owner.Opened.get())->Fd());
  CloseAllBut(keep);
  for (FileDescriptor* fd :
       {&input.read, &input.write, &output.read, &output.write, &errors.read, &errors.write,
        &records.read, &records.write, &answers.read, &answers.write}) {
    fd->Release();
  }
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    posix::Sys().sigaction(signal, &byDefault, nullptr);
  }
  if (const String failure = TakePrefixOwnersIdentity(owner); !failure.empty()) {
    const int code = identityFailed(failure);
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(code);
  }
  OwnersEnvironment();
  // The folder root's side ran in, looked up again with the owner's rights; else the owner's
  // home, else the root folder.
  if (posix::Sys().chdir(workingFolder.c_str()) != 0) {
    const char* home = std::getenv("HOME");
    if (!home || posix::Sys().chdir(home) != 0) static_cast<void>(posix::Sys().chdir("/"));
  }
  const TRecordWriter send = [sendTo, answersFrom](std::string_view record) -> String {
    if (!SendFrame(sendTo, record)) return Failed("write");
    uint32_t size = 0;
    if (!ReadExactly(answersFrom, &size, sizeof size) || size > kLargestRecord) {
      return u"the log's writer did not answer";
    }
    std::string error(size, '\0');
    if (!ReadExactly(answersFrom, error.data(), size)) return u"the log's writer did not answer";
    return Utf8ToString(error);
  };
  // The run reports its own errors; one that escapes it ends the child as a failure.
  int code = failureCode;
  try {
    code = run(send);
  } catch (...) {
  }
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(code);
}

// Root's side: relays its input to the child and the child's output to its own, and writes the
// records the child sends, until the child has ended and its pipes are closed.
class Relay {
 public:
  Relay(Pipe& input, Pipe& output, Pipe& errors, Pipe& records, Pipe& answers,
        const TRecordWriter& writeRecord)
      : toChild_(std::move(input.write)),
        fromOutput_(std::move(output.read)),
        fromErrors_(std::move(errors.read)),
        fromRecords_(std::move(records.read)),
        toAnswers_(std::move(answers.write)),
        writeRecord_(writeRecord) {
    posix::Sys().fcntlSetFlags(toChild_.get(), O_NONBLOCK);
  }

  // Relays until the child `child` has ended; its wait status.
  int Run(pid_t child) {
    int status = 0;
    bool ended = false;
    int drained = 0;
    while (fromOutput_.valid() || fromErrors_.valid() || fromRecords_.valid()) {
      if (!ended) {
        const pid_t done = posix::Sys().waitpid(child, &status, WNOHANG);
        ended = done == child || (done < 0 && errno == ECHILD);
      }
      if (ended && (drained += 100) > kDrainMilliseconds) break;
      Step(100);
    }
    if (!ended) {
      while (posix::Sys().waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    return status;
  }

 private:
  void Step(int timeout) {
    std::vector<pollfd> polled;
    const bool wantInput = inputOpen_ && pending_.empty() && toChild_.valid();
    if (wantInput) polled.push_back({0, POLLIN, 0});
    if (!pending_.empty() && toChild_.valid()) polled.push_back({toChild_.get(), POLLOUT, 0});
    for (const FileDescriptor* fd : {&fromOutput_, &fromErrors_, &fromRecords_}) {
      if (fd->valid()) polled.push_back({fd->get(), POLLIN, 0});
    }
    if (posix::Sys().poll(polled.data(), polled.size(), timeout) <= 0) return;
    for (const pollfd& p : polled) {
      if (p.revents == 0) continue;
      if (p.fd == 0) {
        ReadInput();
      } else if (p.fd == toChild_.get()) {
        WriteInput();
      } else if (p.fd == fromRecords_.get()) {
        ReadRecords();
      } else {
        Copy(p.fd == fromOutput_.get() ? fromOutput_ : fromErrors_,
             p.fd == fromOutput_.get() ? 1 : 2);
      }
    }
  }

  void ReadInput() {
    char buffer[4096];
    const ssize_t n = posix::Sys().read(0, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      inputOpen_ = false;
      toChild_ = FileDescriptor();
      return;
    }
    pending_.append(buffer, static_cast<size_t>(n));
  }

  void WriteInput() {
    const ssize_t n = posix::Sys().write(toChild_.get(), pending_.data(), pending_.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n < 0) {
      // The child no longer reads its input.
      pending_.clear();
      inputOpen_ = false;
      toChild_ = FileDescriptor();
      return;
    }
    pending_.erase(0, static_cast<size_t>(n));
  }

  // Appends what the pipe holds to `into`; at its end (or an error) closes it. False when nothing
  // came.
  static bool ReadChunk(FileDescriptor& from, std::string& into) {
    char buffer[65536];
    const ssize_t n = posix::Sys().read(from.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return false;
    if (n <= 0) {
      from = FileDescriptor();
      return false;
    }
    into.append(buffer, static_cast<size_t>(n));
    return true;
  }

  static void Copy(FileDescriptor& from, int to) {
    std::string chunk;
    if (ReadChunk(from, chunk)) static_cast<void>(posix::WriteAll(to, chunk));
  }

  // Takes what the child sent; each whole record is written and answered.
  void ReadRecords() {
    if (!ReadChunk(fromRecords_, received_)) return;
    for (;;) {
      uint32_t size = 0;
      if (received_.size() < sizeof size) return;
      std::memcpy(&size, received_.data(), sizeof size);
      if (size > kLargestRecord) {
        // No run writes such a record: the child is not the tool's any more.
        fromRecords_ = FileDescriptor();
        return;
      }
      if (received_.size() < sizeof size + size) return;
      const String error = writeRecord_(std::string_view(received_).substr(sizeof size, size));
      received_.erase(0, sizeof size + size);
      static_cast<void>(SendFrame(toAnswers_.get(), StringToUtf8(error)));
    }
  }

  FileDescriptor toChild_, fromOutput_, fromErrors_, fromRecords_, toAnswers_;
  const TRecordWriter& writeRecord_;
  bool inputOpen_ = true;
  std::string pending_, received_;
};

}  // namespace

TOwnersSideEnd RunOnOwnersSide(const TPrefixOwner& owner,
                               const std::function<int(const TRecordWriter&)>& run,
                               const TRecordWriter& writeRecord,
                               const std::function<int(const String&)>& identityFailed,
                               int failureCode) {
  Pipe input, output, errors, records, answers;
  for (Pipe* pipe : {&input, &output, &errors, &records, &answers}) {
    if (!pipe->Open()) return {failureCode, Failed("pipe")};
  }
  const auto folder = posix::CurrentFolder();
  const std::string workingFolder = folder ? folder->string() : "/";
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // Until the child runs, a signal that would end this process waits; then it ends the child,
  // and this side ends when the child has.
  struct sigaction forward {
  }, before[4]{}, ignore{}, pipeBefore{};
  forward.sa_handler = EndChild;
  sigemptyset(&forward.sa_mask);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  const int forwarded[4] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  for (int i = 0; i < 4; ++i) posix::Sys().sigaction(forwarded[i], &forward, &before[i]);
  posix::Sys().sigaction(SIGPIPE, &ignore, &pipeBefore);
  const pid_t child = posix::Sys().fork();
  if (child == 0) {
    OwnersSide(owner, workingFolder, input, output, errors, records, answers, run, identityFailed,
               failureCode);
  }
  TOwnersSideEnd end;
  if (child < 0) {
    end = {failureCode, Failed("fork")};
  } else {
    gChild = child;
    input.read = FileDescriptor();
    output.write = FileDescriptor();
    errors.write = FileDescriptor();
    records.write = FileDescriptor();
    answers.read = FileDescriptor();
    const int status = Relay(input, output, errors, records, answers, writeRecord).Run(child);
    gChild = 0;
    if (WIFEXITED(status)) {
      end.ExitCode = WEXITSTATUS(status);
    } else {
      end.ExitCode = failureCode;
      end.Failure = Utf8ToString(std::string("the owner's side ended on signal ") +
                                 std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0));
    }
  }
  for (int i = 0; i < 4; ++i) posix::Sys().sigaction(forwarded[i], &before[i], nullptr);
  posix::Sys().sigaction(SIGPIPE, &pipeBefore, nullptr);
  return end;
}

}  // namespace platform
