// The Windows profile service's parts that tests and the tools that compare it look at.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "base/ssText.h"
#include "platform/Profile.h"

namespace platform::win32 {

// GetPrivateProfileStringW with no key: the key names of a section, or with no section either
// (section null) the section names, in file order.
TNameList ProfileNameList(StringView file, const String* section);

// The write of one value by the profile functions, as the service makes it: true when they
// report it done; false, with the thread's last error saying why (0 for nothing), when not.
using ProfileWriteCall = std::function<bool(const String& file, const String& section,
                                            const String& key, const String& value)>;

struct ProfileOptions {
  // How long a write waits for its turn at the file.
  std::chrono::milliseconds turnWait = kSettingsTurnWait;
  // WritePrivateProfileStringW when empty; tests put one here that fails on purpose.
  ProfileWriteCall write;
};

// A profile service of its own, made as the native one is but with these options.
std::unique_ptr<IProfile> NewProfile(ProfileOptions options);

}  // namespace platform::win32
