// The Windows registry backend against the conformance suite, on scratch keys made under
// HKEY_LOCAL_MACHINE through the real registry API in each view and removed again; and the
// registry object reading them.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/ssExcept.h"
#include "platform/RegistryConformance.h"
#include "vcl/Registry.h"

namespace {

using platform::IRegistry;
using platform::KEY_READ_ACCESS;
using platform::KEY_WOW64_32KEY_FLAG;
using platform::KEY_WOW64_64KEY_FLAG;
using Bytes = std::vector<uint8_t>;

constexpr wchar_t kParent[] = L"Software\\DR4RecoveryTest";

std::wstring Wide(StringView text) {
  return std::wstring(text.begin(), text.end());
}

// Scratch keys below HKEY_LOCAL_MACHINE\Software\DR4RecoveryTest\<name> in both views, removed
// (with the common parent once it is empty) when the owner goes.
class ScratchKeys {
 public:
  explicit ScratchKeys(const wchar_t* name) : name_(name) { Remove(); }
  ~ScratchKeys() { Remove(); }
  ScratchKeys(const ScratchKeys&) = delete;
  ScratchKeys& operator=(const ScratchKeys&) = delete;

  String Base() const { return String(kParent, kParent + wcslen(kParent)) + u"\\" + Name(); }

  void Make(StringView relative, bool view32, const std::vector<conformance::TestValue>& values) {
    HKEY key = nullptr;
    const std::wstring path = Wide(Base() + u"\\" + String(relative));
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS | (view32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY),
                              nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << StringToUtf8(relative);
    for (const auto& value : values) {
      EXPECT_EQ(RegSetValueExW(key, Wide(value.name).c_str(), 0, value.type, value.data.data(),
                               static_cast<DWORD>(value.data.size())),
                ERROR_SUCCESS)
          << StringToUtf8(value.name);
    }
    RegCloseKey(key);
  }

 private:
  String Name() const { return String(name_, name_ + wcslen(name_)); }

  void Remove() {
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      HKEY parent = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kParent, 0, KEY_ALL_ACCESS | view, &parent) !=
          ERROR_SUCCESS) {
        continue;
      }
      RegDeleteTreeW(parent, name_);
      RegCloseKey(parent);
      // The common parent goes only when nothing else is left in it.
      RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kParent, view, 0);
    }
  }

  const wchar_t* name_;
};

class Win32RegistryWorld {
 public:
  // A 32-bit program on 64-bit Windows opens the 32-bit view unless it asks for the other.
  static constexpr bool kDefaultViewIs32Bit = sizeof(void*) == 4;

  IRegistry& Registry() { return IRegistry::Native(); }
  String Base() const { return keys_.Base(); }
  void Build(const std::vector<conformance::TestKey>& entries) {
    for (const auto& entry : entries) keys_.Make(entry.path, entry.view32, entry.values);
  }

 private:
  ScratchKeys keys_{L"Conformance"};
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, RegistryConformance, Win32RegistryWorld);
}  // namespace conformance

namespace {

class RegistryWin32Test : public testing::Test {
 protected:
  RegistryWin32Test() {
    keys.Make(u"Registry", false,
              {{u"Expand", REG_EXPAND_SZ, conformance::Utf16Z(u"%SystemRoot%\\x")},
               {u"Dword", REG_DWORD, {10, 0, 0, 0}},
               {u"Sz", REG_SZ, conformance::Utf16Z(u"text")},
               {u"Bin", REG_BINARY, {1, 2, 0xff}}});
    for (StringView name : {u"Registry\\A", u"Registry\\b"}) keys.Make(name, false, {});
    keys.Make(u"Registry32", true, {{u"Only32", REG_SZ, conformance::Utf16Z(u"thirty-two")}});
  }

  ScratchKeys keys{L"Registry"};
};

// A 64-bit system shows its 32-bit view of Software in the 64-bit view too.
TEST_F(RegistryWin32Test, TheSixtyFourBitViewHoldsThe32BitOneUnderWow6432Node) {
  platform::RegKey key = 0;
  ASSERT_TRUE(
      IRegistry::Native().OpenKey(u"Software\\Wow6432Node\\DR4RecoveryTest\\Registry\\Registry32",
                                  KEY_READ_ACCESS | KEY_WOW64_64KEY_FLAG, key));
  IRegistry::Native().CloseKey(key);
}

TEST_F(RegistryWin32Test, RegistryObjectReadsThe32BitView) {
  const String native = keys.Base() + u"\\Registry";
  const String view32 = keys.Base() + u"\\Registry32";
  TRegistry reg(KEY_READ_ACCESS | KEY_WOW64_32KEY_FLAG);
  EXPECT_TRUE(reg.KeyExists(u"\\" + view32));
  EXPECT_FALSE(reg.KeyExists(native));
  ASSERT_TRUE(reg.OpenKeyReadOnly(view32));
  EXPECT_EQ(reg.ReadString(u"Only32"), u"thirty-two");

  TRegistry nativeReg(KEY_READ_ACCESS |
                      (Win32RegistryWorld::kDefaultViewIs32Bit ? KEY_WOW64_64KEY_FLAG : 0));
  ASSERT_TRUE(nativeReg.OpenKeyReadOnly(native));
  EXPECT_EQ(nativeReg.ReadString(u"Expand"), u"%SystemRoot%\\x");
  EXPECT_EQ(nativeReg.ReadInteger(u"Dword"), 10);
  EXPECT_EQ(nativeReg.GetKeyNames().size(), 2u);
  EXPECT_THROW(nativeReg.ReadInteger(u"Sz"), ERegistryException);
  EXPECT_THROW(nativeReg.ReadString(u"Bin"), ERegistryException);
}

}  // namespace
