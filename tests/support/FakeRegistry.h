// An in-memory HKEY_LOCAL_MACHINE for tests of the units that read the registry.
//
//   FakeRegistry registry;
//   registry.SetString(u"SOFTWARE\\Vendor\\App", u"Path", u"C:\\App", FakeRegistry::View::Wow32)
//       .SetDword(u"SOFTWARE\\Vendor\\App", u"Flag", 1, FakeRegistry::View::Wow32);
//   platform::ScopedService<platform::IRegistry> use(registry);
//   ... code under test ...
//   EXPECT_EQ(registry.OpenHandles(), 0);  // every key it opened was closed
//
// Paths and value names compare as the registry compares them, by the upper case of the Linux
// backend's table (NameCase); empty path components are ignored and a leading backslash fails to
// open, as with RegOpenKeyExW. A key keeps the spelling it was first added with, and its subkeys
// enumerate as the registry keeps them (CompareNames), whatever order they were added in. The two
// registry views are kept apart, as a 64-bit program sees them: access with KEY_WOW64_32KEY
// (alone or with KEY_WOW64_64KEY) sees the 32-bit view, any other access the native one; a key
// added for View::Both exists in each (and takes later changes made for Both in each).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/Registry.h"

class FakeRegistry final : public platform::IRegistry {
 public:
  enum class View { Both, Native, Wow32 };

  // HKEY_LOCAL_MACHINE itself (the empty path) without subkeys, in both views.
  FakeRegistry();

  struct OpenCall {
    String path;
    uint32_t access;
    bool opened;
  };

  // Adds the key and its missing parents.
  FakeRegistry& AddKey(StringView path, View view = View::Both);
  // Adds or replaces a value with the exact type and bytes given, adding the key as needed.
  FakeRegistry& SetValue(StringView path, StringView name, uint32_t type, std::vector<uint8_t> data,
                         View view = View::Both);
  // A string as the registry API stores it: UTF-16LE with its terminating NUL.
  FakeRegistry& SetString(StringView path, StringView name, StringView text,
                          uint32_t type = platform::REG_SZ_TYPE, View view = View::Both);
  // A four-byte REG_DWORD.
  FakeRegistry& SetDword(StringView path, StringView name, uint32_t value, View view = View::Both);
  // Opens of the key succeed only when the requested rights (view flags aside) lie within
  // `rights`: KEY_QUERY_AND_ENUMERATE refuses KEY_READ, 0 refuses every open.
  FakeRegistry& GrantOnly(StringView path, uint32_t rights, View view = View::Both);

  // UTF-16LE bytes of a text, with or without a terminating NUL.
  static std::vector<uint8_t> Utf16(StringView text, bool terminated = true);

  // Every OpenKey call in order, with its outcome.
  const std::vector<OpenCall>& OpenCalls() const { return FOpenCalls; }
  int OpenedCount() const { return FOpened; }
  int ClosedCount() const { return FClosed; }
  // Keys opened and not closed yet.
  int OpenHandles() const { return static_cast<int>(FHandles.size()); }

  bool OpenKey(StringView path, uint32_t access, platform::RegKey& key) override;
  // Closing a handle that is not open fails the running test.
  void CloseKey(platform::RegKey key) override;
  std::vector<String> SubKeyNames(platform::RegKey key) override;
  bool QueryValue(platform::RegKey key, StringView name, uint32_t& type,
                  std::vector<uint8_t>& data) override;

 private:
  struct Value {
    String name;
    uint32_t type;
    std::vector<uint8_t> data;
  };
  struct Key {
    std::vector<String> children;
    std::vector<Value> values;
    uint32_t rights = ~0u;
  };
  struct Handle {
    int view;
    String path;
  };

  // The keys of each selected view (0 native, 1 32-bit), created as needed.
  std::vector<Key*> Keys(StringView path, View view);
  const Key* Find(platform::RegKey key);

  std::map<String, Key> FViews[2];  // by folded path, "" being HKEY_LOCAL_MACHINE itself
  std::map<platform::RegKey, Handle> FHandles;
  std::vector<OpenCall> FOpenCalls;
  platform::RegKey FNextHandle = 1;
  int FOpened = 0;
  int FClosed = 0;
};
