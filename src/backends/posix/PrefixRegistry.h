// Values of the prefix's own registry (its system.reg), read directly whatever registry service
// the program has been given: Wine's built-in functions answer from the prefix itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/ssText.h"
#include "platform/Registry.h"

namespace platform::posix {

class PrefixKey {
 public:
  // Opens the key below HKEY_LOCAL_MACHINE for reading; view is 0 or KEY_WOW64_32KEY_FLAG.
  explicit PrefixKey(StringView path, uint32_t view = 0);

  bool IsOpen() const { return static_cast<bool>(key_); }
  // A REG_SZ or REG_EXPAND_SZ value up to its first NUL; none when missing or of another type.
  std::optional<String> Text(StringView name) const;
  // A REG_DWORD value of at most four bytes; none when missing, larger or of another type.
  std::optional<uint32_t> Dword(StringView name) const;

 private:
  UniqueRegKey key_;
};

// The text of one value; empty when the key, the value or its text is missing.
String PrefixText(StringView key, StringView name, uint32_t view = 0);

}  // namespace platform::posix
