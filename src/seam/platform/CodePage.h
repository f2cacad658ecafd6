// The ANSI code page: the lead-byte test and conversions to and from UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/ssText.h"
#include "platform/Seam.h"

namespace platform {

class ICodePage {
 public:
  virtual ~ICodePage() = default;
  // True when the byte can begin a double-byte character (IsDBCSLeadByte).
  virtual bool IsLeadByte(uint8_t byte) = 0;
  virtual std::u16string ToText(std::string_view ansi) = 0;
  virtual std::string ToAnsi(std::u16string_view text) = 0;

  static ICodePage& Native();
};

}  // namespace platform

// ANSI code page (CP_ACP on Windows, code page 932 on Linux) <-> UTF-16, through the active code
// page service.
inline String AnsiToString(std::string_view ansi) {
  return platform::Get<platform::ICodePage>().ToText(ansi);
}

inline AnsiString StringToAnsi(StringView text) {
  return platform::Get<platform::ICodePage>().ToAnsi(text);
}
