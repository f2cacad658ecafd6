// What a write of one value through the profile functions must leave in a settings file, checked
// on the file's bytes as they landed. The profile functions rewrite a whole file in place and
// report success whatever landed (a server that died mid-write leaves it torn or empty; another
// machine's write made from a half-written file drops what it did not read), so a writer reads the
// bytes back from disk and compares them with the bytes it started from.
//
// Both are read as the profile functions read them (portable/ProfileDocument: encodings, trimming,
// quotes, the first section and key of a name), not compared as bytes: Windows' profile functions
// and Wine's may re-space lines, drop blank ones or change nothing that a read sees.
#pragma once

#include <optional>
#include <string_view>

#include "base/ssText.h"
#include "portable/ProfileDocument.h"

namespace platform::portable {

class ProfileWriteCheck {
 public:
  // The check of setting the key to the value in a file that held `original` (empty for a file
  // that did not exist), its ANSI text in `codePage`. Nothing when that value would not read back
  // under that key (see ProfileDocument::SetValue): such a write is not made.
  static std::optional<ProfileWriteCheck> For(std::string_view original, StringView section,
                                              StringView key, StringView value,
                                              platform::ICodePage& codePage);

  // True when `landed` holds every section the original holds, unnamed one included, every
  // listed key of each with the value it had, and the key with the value written.
  bool Landed(std::string_view landed) const;

 private:
  ProfileWriteCheck(posix::ProfileDocument expected, String section, String key);

  posix::ProfileDocument expected_;
  String section_;
  String key_;
};

}  // namespace platform::portable
