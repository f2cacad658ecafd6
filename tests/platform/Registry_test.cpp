/*
 * Checks how TRegistry opens keys, reads values and gives handles back, with a fake registry in
 * place of the system's. Each test first fills the fake with keys, values and access limits, then
 * builds a TRegistry, which reaches the fake through the scoped platform service and not through
 * an argument. The results are compared with what was stored, and the fake's own record of open
 * calls and handles shows which accesses were tried and whether each opened key was closed. The
 * service must therefore be in place before a TRegistry is used.
 */
#include "vcl/Registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/ssExcept.h"
#include "platform/Seam.h"
#include "support/FakeRegistry.h"
#include "support/Matchers.h"

namespace {

using platform::KEY_QUERY_AND_ENUMERATE;
using platform::KEY_QUERY_VALUE_ACCESS;
using platform::KEY_READ_ACCESS;
using platform::KEY_WOW64_32KEY_FLAG;
using testing::ElementsAre;

// Three levels deep on purpose: adding it also makes its parents, which the key tests open under
// another case.
constexpr char16_t kKey[] = u"SOFTWARE\\Vendor\\App";

class TRegistryTest : public testing::Test {
 protected:
  // Access masks of every open asked of the fixture's registry, in call order. Refused opens count
  // too, so a fallback shows up as several entries for one OpenKeyReadOnly.
  std::vector<uint32_t> Attempts() const {
    std::vector<uint32_t> access;
    for (const auto& call : registry.OpenCalls()) access.push_back(call.access);
    return access;
  }

  // Declared before the service that refers to it, so it is built first and destroyed last.
  FakeRegistry registry;
  platform::ScopedService<platform::IRegistry> use{registry};
};

// With only KEY_QUERY_AND_ENUMERATE granted, the first attempt with KEY_READ_ACCESS is refused and
// the second succeeds, so exactly two attempts are recorded and the third is not made. With
// nothing granted all three are tried and the open fails.
TEST_F(TRegistryTest, OpenFallsBackToNarrowerReadAccess) {
  struct Case {
    uint32_t granted;
    std::vector<uint32_t> attempts;
    bool opens;
  } cases[] = {
      {KEY_READ_ACCESS, {KEY_READ_ACCESS}, true},
      {KEY_QUERY_AND_ENUMERATE, {KEY_READ_ACCESS, KEY_QUERY_AND_ENUMERATE}, true},
      {KEY_QUERY_VALUE_ACCESS,
       {KEY_READ_ACCESS, KEY_QUERY_AND_ENUMERATE, KEY_QUERY_VALUE_ACCESS},
       true},
      {0, {KEY_READ_ACCESS, KEY_QUERY_AND_ENUMERATE, KEY_QUERY_VALUE_ACCESS}, false},
  };
  for (const auto& c : cases) {
    // A fresh fake for each case, so that its list of open calls starts empty; the inner service
    // stands in for the fixture's until the end of the loop body.
    FakeRegistry keys;
    keys.SetDword(kKey, u"IsHQB", 1).GrantOnly(kKey, c.granted);
    platform::ScopedService<platform::IRegistry> useKeys(keys);
    TRegistry reg;
    EXPECT_EQ(reg.OpenKeyReadOnly(kKey), c.opens) << c.granted;
    std::vector<uint32_t> attempts;
    for (const auto& call : keys.OpenCalls()) attempts.push_back(call.access);
    EXPECT_EQ(attempts, c.attempts) << c.granted;
    // Whatever access it took, the key is current, and only then.
    EXPECT_EQ(reg.ValueExists(u"IsHQB"), c.opens) << c.granted;
    // Also runs in the case where nothing was opened; the handle count must be zero either way.
    reg.CloseKey();
    EXPECT_EQ(keys.OpenHandles(), 0);
  }
}

// The key exists only in the 32-bit view and grants only the narrowest access, which forces the
// full series of three attempts. The view flag has to be on each of them, or a later attempt would
// look in the wrong view.
TEST_F(TRegistryTest, EveryAttemptCarriesTheViewOfTheConstructorsAccess) {
  registry.SetString(kKey, u"Only32", u"x", platform::REG_SZ_TYPE, FakeRegistry::View::Wow32)
      .GrantOnly(kKey, KEY_QUERY_VALUE_ACCESS, FakeRegistry::View::Wow32);
  {
    TRegistry native;
    EXPECT_FALSE(native.OpenKeyReadOnly(kKey));
  }
  TRegistry view32(KEY_READ_ACCESS | KEY_WOW64_32KEY_FLAG);
  ASSERT_TRUE(view32.OpenKeyReadOnly(kKey));
  EXPECT_EQ(view32.ReadString(u"Only32"), u"x");
  const auto attempts = Attempts();
  // Three refused attempts by the first object plus three by the second; the check below skips the
  // first three.
  ASSERT_EQ(attempts.size(), 6u);
  EXPECT_THAT(std::vector<uint32_t>(attempts.begin() + 3, attempts.end()),
              ElementsAre(KEY_READ_ACCESS | KEY_WOW64_32KEY_FLAG,
                          KEY_QUERY_AND_ENUMERATE | KEY_WOW64_32KEY_FLAG,
                          KEY_QUERY_VALUE_ACCESS | KEY_WOW64_32KEY_FLAG));
}

// One recorded attempt is expected, since the key grants the first access asked for. The 0x0002
// bit must be gone from it while 0x0100 stays.
TEST_F(TRegistryTest, OtherBitsOfTheConstructorsAccessAreNotUsed) {
  registry.AddKey(kKey);
  // KEY_WOW64_64KEY travels with each attempt; a write right does not.
  TRegistry reg(KEY_READ_ACCESS | 0x0100 | 0x0002);
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  EXPECT_THAT(Attempts(), ElementsAre(KEY_READ_ACCESS | 0x0100));
}

TEST_F(TRegistryTest, KeyExistsOpensForReadingAndClosesAgain) {
  registry.AddKey(kKey)
      .GrantOnly(u"SOFTWARE\\Locked", KEY_QUERY_VALUE_ACCESS)
      .GrantOnly(u"SOFTWARE\\Denied", 0);
  TRegistry reg;
  EXPECT_TRUE(reg.KeyExists(kKey));
  EXPECT_TRUE(reg.KeyExists(u"software\\vendor"));
  EXPECT_TRUE(reg.KeyExists(u"SOFTWARE\\Locked"));
  EXPECT_FALSE(reg.KeyExists(u"SOFTWARE\\Denied"));
  EXPECT_FALSE(reg.KeyExists(u"SOFTWARE\\Missing"));
  EXPECT_EQ(registry.OpenHandles(), 0);
  // Three of the five tests opened a key; the denied and the missing one gave no handle to close.
  EXPECT_EQ(registry.ClosedCount(), 3);
  // Testing a key leaves the current key alone.
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  EXPECT_TRUE(reg.KeyExists(u"SOFTWARE\\Locked"));
  // The one open handle is the current key; the handle used for the test is already closed.
  EXPECT_EQ(registry.OpenHandles(), 1);
}

TEST_F(TRegistryTest, ALeadingBackslashNamesTheSameKeyBelowTheRoot) {
  registry.SetString(u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions", u"ProductType",
                     u"WinNT");
  TRegistry reg;
  EXPECT_TRUE(reg.KeyExists(u"\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions"));
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions"));
  EXPECT_EQ(reg.ReadString(u"ProductType"), u"WinNT");
  // The registry itself finds no key under a path with a leading backslash, so TRegistry has to
  // drop it before the call.
  EXPECT_EQ(registry.OpenCalls().back().path,
            u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions");
}

// Opens that succeed are A, B and A again, which makes three opened and three closed. The failed
// open of C counts in neither, and the second CloseKey in a row must not close anything twice.
TEST_F(TRegistryTest, EachOpenedKeyIsClosedOnce) {
  registry.SetString(u"A", u"v", u"a").SetString(u"B", u"v", u"b");
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(u"A"));
    ASSERT_TRUE(reg.OpenKeyReadOnly(u"B"));  // closes A
    EXPECT_EQ(registry.OpenHandles(), 1);
    // A failed open keeps the current key.
    EXPECT_FALSE(reg.OpenKeyReadOnly(u"C"));
    EXPECT_EQ(reg.ReadString(u"v"), u"b");
    reg.CloseKey();
    reg.CloseKey();
    EXPECT_EQ(registry.OpenHandles(), 0);
    EXPECT_FALSE(reg.ValueExists(u"v"));
    ASSERT_TRUE(reg.OpenKeyReadOnly(u"A"));
  }  // the destructor closes A
  EXPECT_EQ(registry.OpenHandles(), 0);
  EXPECT_EQ(registry.OpenedCount(), 3);
  EXPECT_EQ(registry.ClosedCount(), 3);
}

TEST_F(TRegistryTest, ListsSubkeysInEnumerationOrder) {
  // DR4DD is made only as the parent of Sub. It must be listed, while Sub, one level further down,
  // must not.
  registry.AddKey(u"Uninstall\\Zeta").AddKey(u"Uninstall\\alpha").AddKey(u"Uninstall\\DR4DD\\Sub");
  TRegistry reg;
  EXPECT_TRUE(reg.GetKeyNames().empty());  // no current key
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"Uninstall"));
  // Sorted as the registry keeps them, not in the order they were made.
  EXPECT_THAT(reg.GetKeyNames(), ElementsAre(u"alpha", u"DR4DD", u"Zeta"));
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"Uninstall\\Zeta"));
  EXPECT_TRUE(reg.GetKeyNames().empty());
}

// Only presence counts: no bytes at all, eight bytes, the unnamed default value and a name in
// another case all answer true, without the type errors that reading could raise.
TEST_F(TRegistryTest, ValueExistsForAnyTypeAndSize) {
  registry.SetValue(kKey, u"Empty", platform::REG_BINARY_TYPE, {})
      .SetValue(kKey, u"Big", platform::REG_QWORD_TYPE, std::vector<uint8_t>(8, 0xFF))
      .SetString(kKey, u"", u"default")
      .SetDword(kKey, u"IsHQB", 0);
  TRegistry reg;
  EXPECT_FALSE(reg.ValueExists(u"IsHQB"));  // no current key
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  for (StringView name : {u"Empty", u"Big", u"", u"IsHQB", u"ishqb"}) {
    EXPECT_TRUE(reg.ValueExists(name)) << StringToUtf8(name);
  }
  EXPECT_FALSE(reg.ValueExists(u"QORVersionString"));
}

// Text ends at the first NUL or at the end of the data, whichever comes first. Five units "ab",
// NUL, "cd" give "ab"; five bytes hold two whole units and a stray byte, which is dropped, so they
// give "ab" as well. Variables such as %ProgramFiles% stay unexpanded.
TEST_F(TRegistryTest, ReadStringReturnsTheTextUpToItsFirstNul) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    const char16_t* name;
    uint32_t type;
    Bytes data;
    String text;
  } cases[] = {
      {u"Plain", platform::REG_SZ_TYPE, FakeRegistry::Utf16(u"ＤＲ４ 2016"), u"ＤＲ４ 2016"},
      {u"Expand", platform::REG_EXPAND_SZ_TYPE, FakeRegistry::Utf16(u"%ProgramFiles%\\QOR"),
       u"%ProgramFiles%\\QOR"},
      {u"Unterminated", platform::REG_SZ_TYPE, FakeRegistry::Utf16(u"abc", false), u"abc"},
      {u"Embedded", platform::REG_SZ_TYPE, FakeRegistry::Utf16(String(u"ab\0cd", 5)), u"ab"},
      {u"NoBytes", platform::REG_SZ_TYPE, {}, u""},
      {u"OnlyNul", platform::REG_SZ_TYPE, {0, 0}, u""},
      {u"OddLength", platform::REG_SZ_TYPE, {'a', 0, 'b', 0, 'c'}, u"ab"},
  };
  for (const auto& c : cases) registry.SetValue(kKey, c.name, c.type, c.data);
  TRegistry reg;
  EXPECT_EQ(reg.ReadString(u"Plain"), u"");  // no current key
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  for (const auto& c : cases) EXPECT_EQ(reg.ReadString(c.name), c.text) << StringToUtf8(c.name);
  EXPECT_EQ(reg.ReadString(u"Missing"), u"");
}

// The stored type decides, not the bytes: Bin holds well-formed text and EmptyBin holds nothing,
// yet both raise. A missing value, by contrast, reads as an empty string.
TEST_F(TRegistryTest, ReadStringOfAnotherTypeRaisesNamingTheValue) {
  registry.SetDword(kKey, u"IsHQB", 1)
      .SetValue(kKey, u"Bin", platform::REG_BINARY_TYPE, FakeRegistry::Utf16(u"text"))
      .SetString(kKey, u"Multi", u"a", platform::REG_MULTI_SZ_TYPE)
      .SetValue(kKey, u"EmptyBin", platform::REG_BINARY_TYPE, {});
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  for (const char16_t* name : {u"IsHQB", u"Bin", u"Multi", u"EmptyBin"}) {
    EXPECT_THAT([&] { reg.ReadString(name); },
                Raises<ERegistryException>(u"'" + String(name) + u"' のデータ型が不正です"))
        << StringToUtf8(name);
  }
}

// Bytes are taken low first and absent ones count as zero, so 0x34, 0x12 reads as 0x1234 and no
// bytes as 0. The 32 bits are then seen as signed, which turns 0xFFFFFFFF into -1.
TEST_F(TRegistryTest, ReadIntegerReturnsTheDword) {
  registry.SetDword(kKey, u"One", 1)
      .SetDword(kKey, u"Minus", 0xFFFFFFFF)
      .SetDword(kKey, u"Large", 0x80000000)
      .SetValue(kKey, u"Short", platform::REG_DWORD_TYPE, {0x34, 0x12})
      .SetValue(kKey, u"NoBytes", platform::REG_DWORD_TYPE, {});
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  EXPECT_EQ(reg.ReadInteger(u"One"), 1);
  EXPECT_EQ(reg.ReadInteger(u"Minus"), -1);
  EXPECT_EQ(reg.ReadInteger(u"Large"), INT32_MIN);
  EXPECT_EQ(reg.ReadInteger(u"Short"), 0x1234);
  EXPECT_EQ(reg.ReadInteger(u"NoBytes"), 0);
}

// Data over four bytes fails with the first message whatever its type; only data that fits gets
// the type check. "12" with its NUL takes six bytes and fails on size, "1" takes four and fails on
// type.
TEST_F(TRegistryTest, ReadIntegerChecksTheSizeBeforeTheType) {
  const String failed = u"の取得に失敗しました";
  const String badType = u"のデータ型が不正です";
  struct Case {
    const char16_t* name;
    uint32_t type;
    std::vector<uint8_t> data;
    // Refers to one of the two strings above, which must outlive the table.
    const String& message;
  } cases[] = {
      {u"WideDword", platform::REG_DWORD_TYPE, std::vector<uint8_t>(8, 0), failed},
      {u"Qword", platform::REG_QWORD_TYPE, std::vector<uint8_t>(8, 0), failed},
      {u"LongText", platform::REG_SZ_TYPE, FakeRegistry::Utf16(u"12"), failed},
      {u"ShortText", platform::REG_SZ_TYPE, FakeRegistry::Utf16(u"1"), badType},
      {u"FourBinary", platform::REG_BINARY_TYPE, {1, 0, 0, 0}, badType},
      {u"BigEndian", 5, {0, 0, 0, 1}, badType},
  };
  for (const auto& c : cases) registry.SetValue(kKey, c.name, c.type, c.data);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  for (const auto& c : cases) {
    EXPECT_THAT([&] { reg.ReadInteger(c.name); },
                Raises<ERegistryException>(u"'" + String(c.name) + u"' " + c.message))
        << StringToUtf8(c.name);
  }
  // A missing value cannot be read either.
  EXPECT_THROW(reg.ReadInteger(u"Missing"), ERegistryException);
  reg.CloseKey();
  // Without a current key ReadInteger raises, where ReadString returns an empty string.
  EXPECT_THROW(reg.ReadInteger(u"WideDword"), ERegistryException);
}

// The text "1" passes the size check and fails on its type, so the exception leaves the block
// while the key is open, and the destructor of reg has to close it.
TEST_F(TRegistryTest, AnErrorLeavesNoKeyOpen) {
  registry.SetString(kKey, u"IsHQB", u"1");
  EXPECT_THROW(
      {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
        reg.ReadInteger(u"IsHQB");
      },
      ERegistryException);
  EXPECT_EQ(registry.OpenHandles(), 0);
}

}  // namespace
