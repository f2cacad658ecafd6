// Name lists of the Windows profile functions, shared with the tools that compare them.
#pragma once

#include <vector>

#include "base/ssText.h"

namespace platform::win32 {

// GetPrivateProfileStringW with no key: the key names of a section, or with no section either
// (section null) the section names, in file order.
std::vector<String> ProfileNameList(StringView file, const String* section);

}  // namespace platform::win32
