// The ANSI code page: the lead-byte test and conversions to and from UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
