#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/ssExcept.h"
#include "vcl/Registry.h"

namespace {

using platform::IRegistry;
using platform::KEY_READ_ACCESS;
using platform::KEY_WOW64_32KEY_FLAG;
using platform::RegKey;
using testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

constexpr wchar_t kRoot[] = L"Software\\DR4RecoveryTest";
constexpr char16_t kNative[] = u"Software\\DR4RecoveryTest\\Registry";
constexpr char16_t k32[] = u"Software\\DR4RecoveryTest\\Registry32";
const String kLongName(200, u'L');

const wchar_t* W(StringView text) {
  return reinterpret_cast<const wchar_t*>(text.data());
}

Bytes Utf16(StringView text) {
  Bytes data;
  for (char16_t c : text) {
    data.push_back(static_cast<uint8_t>(c & 0xFF));
    data.push_back(static_cast<uint8_t>(c >> 8));
  }
  data.insert(data.end(), {0, 0});
  return data;
}

// Scratch keys under HKEY_LOCAL_MACHINE, one in each registry view, removed again afterwards.
class RegistryWin32Test : public testing::Test {
 protected:
  RegistryWin32Test() {
    HKEY key = Create(kNative, KEY_WOW64_64KEY);
    Set(key, u"Sz", REG_SZ, Utf16(u"ＤＲ４ 2016"));
    Set(key, u"Expand", REG_EXPAND_SZ, Utf16(u"%SystemRoot%\\x"));
    Set(key, u"Dword", REG_DWORD, {10, 0, 0, 0});
    Set(key, u"Bin", REG_BINARY, {1, 2, 0xff});
    Set(key, u"Multi", REG_MULTI_SZ, Utf16(String(u"a\0b\0", 4)));
    Set(key, u"Empty", REG_SZ, {});
    Set(key, u"", REG_SZ, Utf16(u"default"));
    RegCloseKey(key);
    for (StringView name :
         {StringView(u"c"), StringView(u"A"), StringView(kLongName), StringView(u"b")}) {
      RegCloseKey(Create(String(kNative) + u"\\" + String(name), KEY_WOW64_64KEY));
    }
    key = Create(k32, KEY_WOW64_32KEY);
    Set(key, u"Only32", REG_SZ, Utf16(u"thirty-two"));
    RegCloseKey(key);
  }

  ~RegistryWin32Test() override {
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      HKEY root = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRoot, 0, KEY_ALL_ACCESS | view, &root) !=
          ERROR_SUCCESS) {
        continue;
      }
      RegDeleteTreeW(root, view == KEY_WOW64_64KEY ? L"Registry" : L"Registry32");
      RegCloseKey(root);
      // The common parent goes only when nothing else is left in it.
      RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kRoot, view, 0);
    }
  }

  static HKEY Create(const String& path, REGSAM view) {
    HKEY key = nullptr;
    const LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, W(path), 0, nullptr, 0,
                                    KEY_ALL_ACCESS | view, nullptr, &key, nullptr);
    EXPECT_EQ(rc, ERROR_SUCCESS) << StringToUtf8(path);
    return key;
  }

  static void Set(HKEY key, const String& name, DWORD type, const Bytes& data) {
    EXPECT_EQ(RegSetValueExW(key, W(name), 0, type, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }

  static IRegistry& Registry() { return IRegistry::Native(); }

  static bool Exists(StringView path, uint32_t access) {
    RegKey key = 0;
    if (!Registry().OpenKey(path, access, key)) return false;
    Registry().CloseKey(key);
    return true;
  }
};

TEST_F(RegistryWin32Test, OpensKeysOfTheRequestedView) {
  const struct Case {
    String path;
    uint32_t access;
    bool exists;
  } cases[] = {
      {kNative, KEY_READ_ACCESS, true},
      {u"SOFTWARE\\dr4recoverytest\\REGISTRY", KEY_READ_ACCESS, true},
      {kNative, platform::KEY_QUERY_VALUE_ACCESS, true},
      {String(kNative) + u"\\Missing", KEY_READ_ACCESS, false},
      {k32, KEY_READ_ACCESS | KEY_WOW64_32KEY_FLAG, true},
      {k32, KEY_READ_ACCESS, false},
      {kNative, KEY_READ_ACCESS | KEY_WOW64_32KEY_FLAG, false},
      {u"Software\\Wow6432Node\\DR4RecoveryTest\\Registry32", KEY_READ_ACCESS, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Exists(c.path, c.access), c.exists) << StringToUtf8(c.path) << " " << c.access;
  }
}

TEST_F(RegistryWin32Test, ReturnsTypesAndBytesAsStored) {
  const struct Case {
    const char16_t* name;
    uint32_t type;
    Bytes data;
  } cases[] = {
      {u"Sz", REG_SZ, Utf16(u"ＤＲ４ 2016")},
      {u"Expand", REG_EXPAND_SZ, Utf16(u"%SystemRoot%\\x")},
      {u"Dword", REG_DWORD, {10, 0, 0, 0}},
      {u"Bin", REG_BINARY, {1, 2, 0xff}},
      {u"Multi", REG_MULTI_SZ, Utf16(String(u"a\0b\0", 4))},
      {u"Empty", REG_SZ, {}},
      {u"", REG_SZ, Utf16(u"default")},
      {u"dword", REG_DWORD, {10, 0, 0, 0}},
  };
  RegKey key = 0;
  ASSERT_TRUE(Registry().OpenKey(kNative, KEY_READ_ACCESS, key));
  for (const auto& c : cases) {
    uint32_t type = 0;
    Bytes data{0xEE};
    ASSERT_TRUE(Registry().QueryValue(key, c.name, type, data)) << StringToUtf8(c.name);
    EXPECT_EQ(type, c.type) << StringToUtf8(c.name);
    EXPECT_EQ(data, c.data) << StringToUtf8(c.name);
  }
  uint32_t type = 0;
  Bytes data;
  EXPECT_FALSE(Registry().QueryValue(key, u"Missing", type, data));
  Registry().CloseKey(key);
}

TEST_F(RegistryWin32Test, ListsSubkeysInEnumerationOrder) {
  RegKey key = 0;
  ASSERT_TRUE(Registry().OpenKey(kNative, KEY_READ_ACCESS, key));
  EXPECT_THAT(Registry().SubKeyNames(key), ElementsAre(u"A", u"b", u"c", kLongName));
  Registry().CloseKey(key);
  ASSERT_TRUE(Registry().OpenKey(String(kNative) + u"\\A", KEY_READ_ACCESS, key));
  EXPECT_TRUE(Registry().SubKeyNames(key).empty());
  Registry().CloseKey(key);
}

TEST_F(RegistryWin32Test, RegistryObjectReadsThe32BitView) {
  TRegistry reg(KEY_READ_ACCESS | KEY_WOW64_32KEY_FLAG);
  EXPECT_TRUE(reg.KeyExists(u"\\Software\\DR4RecoveryTest\\Registry32"));
  EXPECT_FALSE(reg.KeyExists(kNative));
  ASSERT_TRUE(reg.OpenKeyReadOnly(k32));
  EXPECT_EQ(reg.ReadString(u"Only32"), u"thirty-two");

  TRegistry native;
  ASSERT_TRUE(native.OpenKeyReadOnly(kNative));
  EXPECT_EQ(native.ReadString(u"Expand"), u"%SystemRoot%\\x");
  EXPECT_EQ(native.ReadInteger(u"Dword"), 10);
  EXPECT_EQ(native.GetKeyNames().size(), 4u);
  EXPECT_THROW(native.ReadInteger(u"Sz"), ERegistryException);
  EXPECT_THROW(native.ReadString(u"Bin"), ERegistryException);
}

}  // namespace
