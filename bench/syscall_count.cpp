// Counts the system calls of a quiet repair run, by call, through the backend's system-call
// table, every entry of it under its name: syscall_count PREFIX runs the tool's quiet run on the
// Wine prefix PREFIX and prints one "<call> <count>" line per call made, then "path-lookups
// <count>" (the calls that look up a file's path: stat, lstat, fstatat, readlink, open, openat,
// statfs, realpath) and the run's result line. The benchmark runs it on products of two sizes and
// divides the difference by the number of folders.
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

std::map<std::string, long> gCounts;

// A counter on every entry of the table, each counting under the entry's name.
std::vector<std::shared_ptr<void>> CountEveryCall() {
  std::vector<std::shared_ptr<void>> counters;
  platform::posix::ForEachSystemCall([&counters]<auto Entry>(const char* name) {
    long& count = gCounts[name];
    counters.push_back(
        std::make_shared<ScopedSystemCall<Entry>>([&count](const auto& next, auto... args) {
          ++count;
          return next(args...);
        }));
  });
  return counters;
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
  const std::vector<std::shared_ptr<void>> counters = CountEveryCall();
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
