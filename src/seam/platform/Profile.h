// Profile (INI) files: the seam's service with the four operations of the Windows profile
// functions.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/NameList.h"
#include "base/ssText.h"

namespace platform {

// How a write ended: done, or not, with the Windows error code that says why (0 when nothing
// says). The answer carries its cause itself: a write is many calls of the system, and the
// thread's last error after it may be that of any of them, or of a message the window answered
// while the write waited for its turn. It reads as true when the write was done.
struct TProfileWrite {
  bool Done = false;
  uint32_t Error = 0;

  static TProfileWrite Succeeded() { return {true, 0}; }
  static TProfileWrite Failed(uint32_t error) { return {false, error}; }
  operator bool() const { return Done; }  // NOLINT(google-explicit-constructor)
  bool operator==(const TProfileWrite&) const = default;
};

// A file whose writes could not be put in place or made durable, and the Windows error code that
// says why (0 when nothing says).
struct TWriteFailure {
  String File;
  uint32_t Error = 0;
  bool operator==(const TWriteFailure&) const = default;
};

// Runs take turns at each settings file, also runs on other machines writing the same file on a
// file server: a write holds an exclusive byte-range lock on the file itself, taken from the read
// of the file's bytes to the check of what landed. File servers enforce such locks between their
// clients (SMB, and NFS through POSIX record locks), where a named mutex reaches one machine only.
//
// The largest settings file a run reads or writes.
inline constexpr size_t kSettingsFileMaxBytes = size_t{64} << 20;
// The locked bytes lie far beyond the end of any settings file a run handles, so that no read or
// write of the text is ever blocked by the turn (the way SQLite locks database files on shares),
// and below 2 GiB, where every client's and server's file offset reaches, so that Samba and Wine
// turn them into a POSIX lock of the very same bytes. 1 GiB and 4 KiB stays clear of the bytes
// from 1 GiB that SQLite locks. Every build takes these bytes, so Windows and Linux runs exclude
// each other too.
inline constexpr uint64_t kSettingsTurnOffset = (uint64_t{1} << 30) + 4096;
inline constexpr uint64_t kSettingsTurnLength = 1;
// How long a write waits for its turn before it fails, naming the file, with nothing written. A
// turn lasts one file's read, write and read-back, well under a second even on a slow share, so
// thirty desktops of an office starting together wait a few seconds at most; a file still held
// after this is held by something stuck (a holder that died behind a server that has not yet
// noticed), and a logon script must not hang on it.
inline constexpr std::chrono::milliseconds kSettingsTurnWait{20'000};
static_assert(kSettingsTurnOffset > kSettingsFileMaxBytes);
static_assert(kSettingsTurnOffset + kSettingsTurnLength < (uint64_t{1} << 31));

class IProfile {
 public:
  virtual ~IProfile() = default;
  // GetPrivateProfileStringW with no section and no key: every section name in file order; an
  // empty list when the file does not exist.
  virtual TNameList SectionNames(StringView file) = 0;
  // GetPrivateProfileStringW(section, key, default): the value as the profile functions return
  // it, at most 2047 characters; the default when the file, section or key is missing.
  virtual String ReadString(StringView file, StringView section, StringView key,
                            StringView defaultValue) = 0;
  // WritePrivateProfileStringW(section, key, value, file): creates the file if missing (not its
  // folder), appends the section and key if missing, replaces an existing value, leaves the
  // other lines alone. Not done, with why, when the write cannot be done. Reads through this
  // service see the write at once; other programs may see it only after Commit.
  [[nodiscard]] virtual TProfileWrite WriteString(StringView file, StringView section,
                                                  StringView key, StringView value) = 0;
  // WritePrivateProfileStringW with no section, key or value: flushes what is cached.
  [[nodiscard]] virtual bool Flush(StringView file) = 0;
  // Puts every write so far in its file and makes it durable, so that it survives a crash or a
  // power loss; false, with the files whose writes cannot be made so (each once, as their writes
  // were asked) and why, when that fails. Where the system keeps written files itself (the
  // Windows profile functions) there is nothing to do.
  [[nodiscard]] virtual bool Commit(std::vector<TWriteFailure>& failures) = 0;

  static IProfile& Native();
};

}  // namespace platform
