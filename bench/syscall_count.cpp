// Counts the system calls of a quiet repair run, by call, through the backend's system-call
// table: syscall_count PREFIX runs the tool's quiet run on the Wine prefix PREFIX and prints one
// "<call> <count>" line per call made, then "path-lookups <count>" (the calls that look up a
// file's path: stat, lstat, fstatat, readlink, open, openat, statfs, realpath) and the run's result
// line. The benchmark runs it on products of two sizes and divides the difference by the number
// of folders.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ToolRun.h"
#include "support/PrintingHost.h"
#include "unixio/SystemCalls.h"

namespace {

using platform::posix::ScopedSystemCall;
using platform::posix::SystemCalls;

std::map<std::string, long> gCounts;

template <auto Entry>
std::shared_ptr<void> Count(const char* name) {
  long& count = gCounts[name];
  return std::make_shared<ScopedSystemCall<Entry>>([&count](const auto& next, auto... args) {
    ++count;
    return next(args...);
  });
}

// The look-ups of a file's path; access and opendir, which look up a path too, are counted on
// their own lines.
constexpr const char* kPathLookups[] = {"stat", "lstat",  "fstatat", "readlink",
                                        "open", "openat", "statfs",  "realpath"};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: syscall_count PREFIX\n");
    return 2;
  }
  ::setenv("WINEPREFIX", argv[1], 1);
  const std::vector<std::shared_ptr<void>> counters = {
      Count<&SystemCalls::open>("open"),
      Count<&SystemCalls::openat>("openat"),
      Count<&SystemCalls::close>("close"),
      Count<&SystemCalls::dupCloexec>("dup"),
      Count<&SystemCalls::read>("read"),
      Count<&SystemCalls::write>("write"),
      Count<&SystemCalls::pwrite>("pwrite"),
      Count<&SystemCalls::ftruncate>("ftruncate"),
      Count<&SystemCalls::flock>("flock"),
      Count<&SystemCalls::fdatasync>("fdatasync"),
      Count<&SystemCalls::fsync>("fsync"),
      Count<&SystemCalls::syncfs>("syncfs"),
      Count<&SystemCalls::fchown>("fchown"),
      Count<&SystemCalls::fchmod>("fchmod"),
      Count<&SystemCalls::flistxattr>("flistxattr"),
      Count<&SystemCalls::fgetxattr>("fgetxattr"),
      Count<&SystemCalls::fsetxattr>("fsetxattr"),
      Count<&SystemCalls::fremovexattr>("fremovexattr"),
      Count<&SystemCalls::linkat>("linkat"),
      Count<&SystemCalls::renameat2>("renameat2"),
      Count<&SystemCalls::rename>("rename"),
      Count<&SystemCalls::unlinkat>("unlinkat"),
      Count<&SystemCalls::mkdir>("mkdir"),
      Count<&SystemCalls::rmdir>("rmdir"),
      Count<&SystemCalls::stat>("stat"),
      Count<&SystemCalls::lstat>("lstat"),
      Count<&SystemCalls::fstat>("fstat"),
      Count<&SystemCalls::fstatat>("fstatat"),
      Count<&SystemCalls::readlink>("readlink"),
      Count<&SystemCalls::readlinkat>("readlinkat"),
      Count<&SystemCalls::access>("access"),
      Count<&SystemCalls::statfs>("statfs"),
      Count<&SystemCalls::fstatfs>("fstatfs"),
      Count<&SystemCalls::opendir>("opendir"),
      Count<&SystemCalls::fdopendir>("fdopendir"),
      Count<&SystemCalls::readdir>("readdir"),
      Count<&SystemCalls::closedir>("closedir"),
      Count<&SystemCalls::realpath>("realpath"),
      Count<&SystemCalls::getcwd>("getcwd"),
  };
  PrintingHost host;
  const int code = RunTool({u"/quiet"}, host);
  long lookups = 0;
  for (const char* name : kPathLookups) lookups += gCounts[name];
  for (const auto& [name, count] : gCounts) {
    if (count != 0) std::printf("%s %ld\n", name.c_str(), count);
  }
  std::printf("path-lookups %ld\n", lookups);
  const size_t result = host.out.rfind("\tresult\t");
  std::printf("result %s", result == std::string::npos ? "none\n" : host.out.c_str() + result + 8);
  return code;
}
