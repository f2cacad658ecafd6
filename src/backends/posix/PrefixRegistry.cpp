/*
 * Reads single values through the native registry: the constructor opens the key once, and both
 * readers return none if it did not open or the stored type does not fit.
 */
#include "posix/PrefixRegistry.h"

#include <vector>

namespace platform::posix {

PrefixKey::PrefixKey(StringView path, uint32_t view)
    : key_(OpenRegKey(IRegistry::Native(), path, KEY_READ_ACCESS | view)) {}

std::optional<String> PrefixKey::Text(StringView name) const {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  if (!key_ || !IRegistry::Native().QueryValue(key_.Get(), name, type, data)) return std::nullopt;
  if (type != REG_SZ_TYPE && type != REG_EXPAND_SZ_TYPE) return std::nullopt;
  return Utf16LeToString(data);
}

std::optional<uint32_t> PrefixKey::Dword(StringView name) const {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  if (!key_ || !IRegistry::Native().QueryValue(key_.Get(), name, type, data)) return std::nullopt;
  // The size limit also keeps the shifts below 32 bits.
  if (type != REG_DWORD_TYPE || data.size() > 4) return std::nullopt;
  uint32_t value = 0;
  // Lowest byte first, missing high bytes as zero: 34 12 gives 0x1234, empty data 0.
  for (size_t i = 0; i < data.size(); ++i) value |= static_cast<uint32_t>(data[i]) << (8 * i);
  return value;
}

String PrefixText(StringView key, StringView name, uint32_t view) {
  return PrefixKey(key, view).Text(name).value_or(String());
}

}  // namespace platform::posix
