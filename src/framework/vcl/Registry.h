// The framework's registry object, which the units use on top of the registry service.
#pragma once

#include <cstdint>
#include <vector>

#include "base/ssText.h"
#include "platform/Registry.h"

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
  platform::UniqueRegKey FCurrentKey;
};
