// The system-call table's list of its entries: each named once and filled with the system's
// call, and a replacement put on every entry by walking the list (as the benchmark's counters
// are) sees the calls of that entry alone and goes with its scope.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "unixio/ParseCache.h"
#include "unixio/SystemCalls.h"
#include "unixio/UnixFile.h"

namespace {

namespace posix = platform::posix;
using posix::ScopedSystemCall;

// Every entry of the table as the system's call, nothing replaced.
void ExpectAllReal() {
  posix::ForEachSystemCall([]<auto Entry>(const char* name) {
    EXPECT_EQ(posix::Sys().*Entry, posix::RealSystemCalls().*Entry) << name;
  });
}

TEST(SystemCallList, NamesEveryEntryOnceAndEachIsTheSystemsCall) {
  std::set<std::string> names;
  posix::ForEachSystemCall([&names]<auto Entry>(const char* name) {
    EXPECT_TRUE(names.insert(name).second) << name << " is named twice";
    EXPECT_NE(posix::RealSystemCalls().*Entry, nullptr) << name;
  });
  ExpectAllReal();
}

// A counter on every entry, counting into `counts` under the entry's name, for its lifetime.
std::vector<std::shared_ptr<void>> CountEveryCall(std::map<std::string, long>& counts) {
  std::vector<std::shared_ptr<void>> counters;
  posix::ForEachSystemCall([&]<auto Entry>(const char* name) {
    long& count = counts[name];
    counters.push_back(
        std::make_shared<ScopedSystemCall<Entry>>([&count](const auto& next, auto... args) {
          ++count;
          return next(args...);
        }));
  });
  return counters;
}

TEST(SystemCallList, CountersPutOnByTheListCountEachCallUnderItsOwnEntry) {
  const testsupport::TempDir dir("dr4syscalls");
  const std::filesystem::path file = dir.Path() / "file";
  testsupport::WriteFile(file, "x");
  std::map<std::string, long> counts;
  {
    const auto counters = CountEveryCall(counts);
    const posix::FileStamp stamp = posix::StampOf(file);  // stat
    EXPECT_TRUE(stamp.exists);
    EXPECT_TRUE(posix::NameExists(file));  // lstat
    struct stat st {};
    // open, fstat, close; then the clock, to tell whether the file is settled
    {
      const posix::FileDescriptor fd = posix::OpenFile(file, O_RDONLY | O_CLOEXEC);
      ASSERT_TRUE(fd.valid());
      ASSERT_EQ(posix::Sys().fstat(fd.get(), &st), 0);
    }
    static_cast<void>(posix::StampSettled(st));
  }
  std::erase_if(counts, [](const auto& named) { return named.second == 0; });
  const std::map<std::string, long> expected = {{"clock_gettime", 1}, {"close", 1}, {"fstat", 1},
                                                {"lstat", 1},         {"open", 1},  {"stat", 1}};
  EXPECT_EQ(counts, expected);
  ExpectAllReal();
}

}  // namespace
