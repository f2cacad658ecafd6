// The registry, read only, under HKEY_LOCAL_MACHINE: the seam's registry service.
#pragma once

#include <cstdint>
#include <vector>

#include "base/ssText.h"
#include "platform/Seam.h"

namespace platform {

// Access masks and value types as the Windows registry defines them.
inline constexpr uint32_t KEY_QUERY_VALUE_ACCESS = 0x0001;
inline constexpr uint32_t KEY_READ_ACCESS = 0x20019;
inline constexpr uint32_t KEY_QUERY_AND_ENUMERATE = 0x20009;
// The registry view an access mask chooses: KEY_WOW64_64KEY, KEY_WOW64_32KEY, either of them.
inline constexpr uint32_t KEY_WOW64_64KEY_FLAG = 0x0100;
inline constexpr uint32_t KEY_WOW64_32KEY_FLAG = 0x0200;
inline constexpr uint32_t KEY_WOW64_VIEW_FLAGS = KEY_WOW64_64KEY_FLAG | KEY_WOW64_32KEY_FLAG;
inline constexpr uint32_t REG_SZ_TYPE = 1;
inline constexpr uint32_t REG_EXPAND_SZ_TYPE = 2;
inline constexpr uint32_t REG_BINARY_TYPE = 3;
inline constexpr uint32_t REG_DWORD_TYPE = 4;
inline constexpr uint32_t REG_MULTI_SZ_TYPE = 7;
inline constexpr uint32_t REG_QWORD_TYPE = 11;

// An open key; 0 is no key.
using RegKey = std::uintptr_t;

class IRegistry {
 public:
  virtual ~IRegistry() = default;
  // RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, access): false when the key does not exist or
  // cannot be opened with that access. A view flag in access selects that view; both flags
  // select the view other than the program's own.
  [[nodiscard]] virtual bool OpenKey(StringView path, uint32_t access, RegKey& key) = 0;
  virtual void CloseKey(RegKey key) = 0;
  // RegQueryInfoKeyW and RegEnumKeyExW: the direct subkey names, in enumeration order (sorted by
  // name without regard to case).
  virtual std::vector<String> SubKeyNames(RegKey key) = 0;
  // RegQueryValueExW: false when the key has no value of that name; otherwise its type and its
  // raw bytes (strings as UTF-16LE, as stored, with their terminating NUL when stored with one).
  [[nodiscard]] virtual bool QueryValue(RegKey key, StringView name, uint32_t& type,
                                        std::vector<uint8_t>& data) = 0;

  static IRegistry& Native();
};

// An open key and the registry it came from, closed once when its owner goes.
using UniqueRegKey = UniqueServiceHandle<IRegistry, RegKey, &IRegistry::CloseKey>;

// RegOpenKeyExW into an owner; an empty owner when the key cannot be opened with that access.
[[nodiscard]] inline UniqueRegKey OpenRegKey(IRegistry& registry, StringView path,
                                             uint32_t access) {
  RegKey key = 0;
  if (!registry.OpenKey(path, access, key)) return {};
  return UniqueRegKey(registry, key);
}

}  // namespace platform
