// Text handed to and taken from the wide functions of the Windows API.
#pragma once

#include <string>

#include "base/ssText.h"

namespace platform::win32 {

// A zero-terminated wide copy of the text (the API reads up to the first NUL).
inline std::wstring Wide(StringView text) {
  return std::wstring(text.begin(), text.end());
}

// The text of a buffer the API filled, up to its NUL.
inline String FromBuffer(const wchar_t* buffer) {
  String text;
  for (; *buffer; ++buffer) text.push_back(static_cast<char16_t>(*buffer));
  return text;
}

}  // namespace platform::win32
