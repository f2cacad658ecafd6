// Profile (INI) files: the seam's service with the four operations of the Windows profile
// functions.
#pragma once

#include <vector>

#include "base/ssText.h"

namespace platform {

class IProfile {
 public:
  virtual ~IProfile() = default;
  // GetPrivateProfileStringW with no section and no key: every section name in file order; an
  // empty list when the file does not exist.
  virtual std::vector<String> SectionNames(StringView file) = 0;
  // GetPrivateProfileStringW(section, key, default): the value as the profile functions return
  // it, at most 2047 characters; the default when the file, section or key is missing.
  virtual String ReadString(StringView file, StringView section, StringView key,
                            StringView defaultValue) = 0;
  // WritePrivateProfileStringW(section, key, value, file): creates the file if missing (not its
  // folder), appends the section and key if missing, replaces an existing value, leaves the
  // other lines alone. False when the write cannot be done. Reads through this service see the
  // write at once; other programs may see it only after Commit.
  [[nodiscard]] virtual bool WriteString(StringView file, StringView section, StringView key,
                                         StringView value) = 0;
  // WritePrivateProfileStringW with no section, key or value: flushes what is cached.
  [[nodiscard]] virtual bool Flush(StringView file) = 0;
  // Puts every write so far in its file and makes it durable, so that it survives a crash or a
  // power loss; false, with the name of a file whose write cannot be made so, when that fails.
  // Where the system keeps written files itself (the Windows profile functions) there is
  // nothing to do.
  [[nodiscard]] virtual bool Commit(String& failedFile) = 0;

  static IProfile& Native();
};

}  // namespace platform
