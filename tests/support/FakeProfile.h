// In-memory profile files for unit tests of the units that read and write them.
//
//   FakeProfile profiles;
//   profiles.SetString(u"C:\\App\\NLB_DR4.ini", u"DB1", u"DbFolder", u"C:\\Db1");
//   profiles.FailWritesTo(u"C:\\Db2\\DRKANYO.INI", platform::winerror::kDiskFull);
//   platform::ScopedService<platform::IProfile> use(profiles);
//   ... code under test ...
//   EXPECT_THAT(profiles.Calls(),
//               ElementsAre(FakeProfile::WriteCall(u"C:\\Db1\\DRKANYO.INI", u"Control", u"K",
//               u"1"),
//                           FakeProfile::FlushCall(u"C:\\Db1\\DRKANYO.INI")));
//
// A file is its sections in order, each with its keys in order. File, section and key names
// compare with the ASCII letters folded, and nothing else is normalised, so a test sees the path
// a unit builds. Reads answer as the profile functions do (the default for anything missing, the
// value without the spaces and one pair of double quotes around it, at most 2047 characters); a
// write adds a missing file, section or key at the end and replaces an existing value, unless the
// file was told to fail; a failure answers the Windows error code it was told (0: no cause).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "platform/Profile.h"

class FakeProfile final : public platform::IProfile {
 public:
  struct Section {
    String name;
    std::vector<std::pair<String, String>> keys;
  };

  // A write, flush or commit as the fake received it, with its result.
  struct Call {
    enum class Kind { Write, Flush, Commit };
    Kind kind;
    String file;
    String section;  // empty for a flush or commit
    String key;      // empty for a flush or commit
    String value;    // empty for a flush or commit
    bool ok;
    bool operator==(const Call&) const = default;
  };
  static Call WriteCall(StringView file, StringView section, StringView key, StringView value,
                        bool ok = true);
  static Call FlushCall(StringView file);
  // A commit; one that failed names the file it reported.
  static Call CommitCall(StringView failedFile = {});

  // Sets up a value (creating the file and section as needed) without recording a call.
  FakeProfile& SetString(StringView file, StringView section, StringView key, StringView value);
  // An existing file without sections.
  FakeProfile& AddFile(StringView file);
  // Every later write to that file fails for `error` and changes nothing.
  FakeProfile& FailWritesTo(StringView file, uint32_t error = 0);
  // Every later commit fails, naming that file and `error`.
  FakeProfile& FailCommit(StringView file, uint32_t error = 0);

  bool HasFile(StringView file) const;
  // The file's sections as they stand; empty when there is no such file.
  std::vector<Section> Sections(StringView file) const;
  // The stored value itself; nothing when the file, section or key is missing.
  std::optional<String> Value(StringView file, StringView section, StringView key) const;
  // Every write, flush and commit in the order received.
  const std::vector<Call>& Calls() const { return calls_; }
  // The file of every read (SectionNames, ReadString) in the order received.
  const std::vector<String>& Reads() const { return reads_; }

  TNameList SectionNames(StringView file) override;
  String ReadString(StringView file, StringView section, StringView key,
                    StringView defaultValue) override;
  platform::TProfileWrite WriteString(StringView file, StringView section, StringView key,
                                      StringView value) override;
  bool Flush(StringView file) override;
  bool Commit(std::vector<platform::TWriteFailure>& failures) override;

 private:
  struct File {
    String name;
    std::vector<Section> sections;
  };
  File* FindFile(StringView name);
  const File* FindFile(StringView name) const;
  void Store(StringView file, StringView section, StringView key, StringView value);

  std::vector<File> files_;
  std::vector<platform::TWriteFailure> failing_;
  std::optional<platform::TWriteFailure> failingCommit_;
  std::vector<Call> calls_;
  std::vector<String> reads_;
};

// Shows a call in test failure messages.
void PrintTo(const FakeProfile::Call& call, std::ostream* os);

namespace platform {
// Shows a write's answer and a file whose writes failed in test failure messages.
void PrintTo(const TProfileWrite& write, std::ostream* os);
void PrintTo(const TWriteFailure& failure, std::ostream* os);
}  // namespace platform
