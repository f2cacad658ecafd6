// The registry, read only, under HKEY_LOCAL_MACHINE: the seam (IRegistry) and the framework's
// registry object (TRegistry) that the units use on top of it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/ssText.h"

namespace platform {

// Access masks and value types as the Windows registry defines them.
inline constexpr uint32_t KEY_QUERY_VALUE_ACCESS = 0x0001;
inline constexpr uint32_t KEY_READ_ACCESS = 0x20019;
inline constexpr uint32_t KEY_QUERY_AND_ENUMERATE = 0x20009;
inline constexpr uint32_t KEY_WOW64_32KEY_FLAG = 0x0200;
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
  // cannot be opened with that access. KEY_WOW64_32KEY_FLAG in access selects the 32-bit view.
  virtual bool OpenKey(StringView path, uint32_t access, RegKey& key) = 0;
  virtual void CloseKey(RegKey key) = 0;
  // RegQueryInfoKeyW and RegEnumKeyExW: the direct subkey names, in enumeration order.
  virtual std::vector<String> SubKeyNames(RegKey key) = 0;
  // RegQueryValueExW: false when the key has no value of that name; otherwise its type and its
  // raw bytes (strings as UTF-16LE, as stored, with their terminating NUL when stored with one).
  virtual bool QueryValue(RegKey key, StringView name, uint32_t& type,
                          std::vector<uint8_t>& data) = 0;

  static IRegistry& Native();
};

}  // namespace platform

// The framework's registry object: one current key under HKEY_LOCAL_MACHINE, closed by CloseKey,
// by the next open and by the destructor.
class TRegistry {
 public:
  // Access is the mask every open uses (KEY_READ, possibly with a registry-view flag).
  explicit TRegistry(uint32_t Access = platform::KEY_READ_ACCESS);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // True when the key can be opened for reading.
  bool KeyExists(StringView Key);
  // Opens with KEY_READ, failing that with query-and-enumerate access, failing that with query
  // access alone (each with the view flag of Access); the key becomes current on success.
  bool OpenKeyReadOnly(StringView Key);
  void CloseKey();
  // The current key's direct subkey names, in enumeration order.
  std::vector<String> GetKeyNames();
  // The current key has a value of that name, of any type and size.
  bool ValueExists(StringView Name);
  // REG_SZ or REG_EXPAND_SZ (unexpanded), up to the first NUL; another type raises
  // ERegistryException "'%s' のデータ型が不正です".
  String ReadString(StringView Name);
  // REG_DWORD; more than four bytes raises "'%s' の取得に失敗しました", another type
  // "'%s' のデータ型が不正です".
  int32_t ReadInteger(StringView Name);

 private:
  uint32_t FAccess;
  platform::RegKey FCurrentKey = 0;
};
