// What every registry service must answer alike, the native one of each platform and the unit
// tests' fake: written once, instantiated for each with a world that builds the keys the suite
// asks for under a key of its own.
//
// A world W gives:
//   platform::IRegistry& Registry();
//   String Base();                 a key below HKEY_LOCAL_MACHINE\Software of the test's own
//   void Build(const std::vector<conformance::TestKey>& keys);
//                                  each key (and its parents) below Base() in its view, with its
//                                  values; called once, before the suite opens anything
// and may give
//   static constexpr bool kDefaultViewIs32Bit = true;
//                                  when an access without a view flag opens the 32-bit view, as
//                                  it does for a 32-bit program on 64-bit Windows (else the
//                                  64-bit view, as for a 64-bit program and the Linux tool)
// The world stores keys as the system does, in the order Build hands them over: out of order, and
// one key twice in another case, as a hand-edited or merged system.reg may hold them. The
// registry answers alike whatever that order: it lists the subkeys of a key sorted by name
// without regard to case, by the lower case of each unit (so '_' sorts before the letters), and
// a key made twice is one key, spelt as first made, with the values of both.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/Registry.h"
#include "support/RegistryText.h"

namespace conformance {

using RegBytes = std::vector<uint8_t>;

struct TestValue {
  String name;
  uint32_t type;
  RegBytes data;
};

struct TestKey {
  String path;  // below the world's Base()
  bool view32;  // made in the 32-bit view (KEY_WOW64_32KEY), else in the 64-bit one
  std::vector<TestValue> values;
};

// UTF-16LE bytes of a text with its terminating NUL, as the registry API stores a string.
inline RegBytes Utf16Z(StringView text) {
  return testsupport::Utf16(text);
}

struct RegRead {
  uint32_t type;
  RegBytes data;
  bool operator==(const RegRead&) const = default;
};
inline void PrintTo(const RegRead& read, std::ostream* os) {
  *os << "type " << read.type << ", " << read.data.size() << " bytes:";
  for (size_t i = 0; i < read.data.size() && i < 24; ++i) *os << " " << int(read.data[i]);
}

template <class World>
class RegistryConformance : public testing::Test {
 protected:
  RegistryConformance() {
    world.Build({
        {u"Registry",
         false,
         {
             {u"Sz", platform::REG_SZ_TYPE, Utf16Z(u"ＤＲ４ 2016")},
             {u"Expand", platform::REG_EXPAND_SZ_TYPE, Utf16Z(u"%SystemRoot%\\x")},
             {u"Dword", platform::REG_DWORD_TYPE, {10, 0, 0, 0}},
             {u"Bin", platform::REG_BINARY_TYPE, {1, 2, 0xff}},
             {u"EmptyBin", platform::REG_BINARY_TYPE, {}},
             {u"Multi", platform::REG_MULTI_SZ_TYPE, Utf16Z(String(u"a\0b\0", 4))},
             {u"Empty", platform::REG_SZ_TYPE, {}},
             {u"NoNul", platform::REG_SZ_TYPE, {'a', 0, 'b', 0, 'c'}},
             {u"Qword", platform::REG_QWORD_TYPE, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
             {u"ShortDword", platform::REG_DWORD_TYPE, {0x34, 0x12}},
             {u"Type99", 0x63, {0, 1, 2}},
             {u"Large", platform::REG_BINARY_TYPE, LargeData()},
             {u"", platform::REG_SZ_TYPE, Utf16Z(u"default")},
         }},
        // Made out of order: listed in Windows' order.
        {u"Registry\\c", false, {}},
        {u"Registry\\A", false, {}},
        {u"Registry\\" + LongName(), false, {}},
        {u"Registry\\b", false, {{u"Inner", platform::REG_DWORD_TYPE, {1, 0, 0, 0}}}},
        {u"Registry32", true, {{u"Only32", platform::REG_SZ_TYPE, Utf16Z(u"thirty-two")}}},
        // Names whose order or sameness differs between the upper case, the lower case and the
        // plain units; the values tell which key an open found.
        {u"Order\\b", false, {}},
        {u"Order\\\u00e4", false, {Marker(u"First")}},
        {u"Order\\Zeta", false, {}},
        {u"Order\\\u01c4", false, {Marker(u"Upper")}},
        {u"Order\\_u", false, {}},
        {u"Order\\\u03c3", false, {Marker(u"Medial"), Marker(u"\u00d6l")}},
        {u"Order\\\uff71", false, {}},
        {u"Order\\a!", false, {}},
        {u"Order\\\u00ff", false, {}},
        {u"Order\\A", false, {}},
        {u"Order\\\u01c5", false, {Marker(u"Title")}},
        {u"Order\\\u00c5", false, {}},
        {u"Order\\\U0002000B", false, {}},
        {u"Order\\\u00df", false, {}},
        {u"Order\\\u03c2", false, {Marker(u"Final")}},
        {u"Order\\\u0100", false, {}},
        {u"Order\\ab", false, {}},
        {u"Order\\I", false, {}},
        {u"Order\\\u00b5", false, {}},
        {u"Order\\\u00c4", false, {Marker(u"Second")}},  // the key of ä, made again
    });
  }

  // A value that only says it is there.
  static TestValue Marker(StringView name) {
    return {String(name), platform::REG_DWORD_TYPE, {1, 0, 0, 0}};
  }

  static String LongName() { return String(200, u'L'); }
  // A value larger than 64 KiB, so that no fixed buffer holds it.
  static RegBytes LargeData() {
    RegBytes data(70000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    return data;
  }

  platform::IRegistry& Registry() { return world.Registry(); }
  String Path(StringView relative) { return world.Base() + u"\\" + String(relative); }

  static constexpr bool DefaultViewIs32Bit() {
    if constexpr (requires { World::kDefaultViewIs32Bit; }) {
      return World::kDefaultViewIs32Bit;
    } else {
      return false;
    }
  }
  // The access that reads the keys made in the 64-bit view: a 32-bit program asks for that view.
  static constexpr uint32_t Read64(uint32_t access = platform::KEY_READ_ACCESS) {
    return access | (DefaultViewIs32Bit() ? platform::KEY_WOW64_64KEY_FLAG : 0);
  }

  bool Opens(const String& path, uint32_t access) {
    platform::RegKey key = 0;
    if (!Registry().OpenKey(path, access, key)) return false;
    EXPECT_NE(key, 0u) << StringToUtf8(path);
    Registry().CloseKey(key);
    return true;
  }

  std::vector<String> Names(const String& path, uint32_t access = Read64()) {
    const platform::UniqueRegKey key = platform::OpenRegKey(Registry(), path, access);
    if (!key) return {u"<no key>"};
    return Registry().SubKeyNames(key.Get());
  }

  std::optional<RegRead> Read(platform::RegKey key, StringView name) {
    RegRead read{0xEEEE, {0xEE}};
    if (!Registry().QueryValue(key, name, read.type, read.data)) return std::nullopt;
    return read;
  }

  World world;
};

TYPED_TEST_SUITE_P(RegistryConformance);

TYPED_TEST_P(RegistryConformance, OpensKeysOfTheRequestedViewWithTheRequestedAccess) {
  using namespace platform;
  const String base = this->world.Base();
  const struct Case {
    String path;
    uint32_t access;
    bool opens;
  } cases[] = {
      {this->Path(u"Registry"), TestFixture::Read64(), true},
      {this->Path(u"Registry"), TestFixture::Read64(KEY_QUERY_VALUE_ACCESS), true},
      {this->Path(u"Registry"), TestFixture::Read64(KEY_QUERY_AND_ENUMERATE), true},
      {this->Path(u"Registry"), KEY_READ_ACCESS | KEY_WOW64_64KEY_FLAG, true},
      {this->Path(u"Registry\\A"), TestFixture::Read64(), true},
      {this->Path(u"Registry\\Missing"), TestFixture::Read64(), false},
      {this->Path(u"Regist"), TestFixture::Read64(), false},
      {this->Path(u"Registry32"), KEY_READ_ACCESS | KEY_WOW64_32KEY_FLAG, true},
      {this->Path(u"Registry32"), KEY_QUERY_VALUE_ACCESS | KEY_WOW64_32KEY_FLAG, true},
      {this->Path(u"Registry32"), KEY_READ_ACCESS | KEY_WOW64_64KEY_FLAG, false},
      {this->Path(u"Registry"), KEY_READ_ACCESS | KEY_WOW64_32KEY_FLAG, false},
      // Both view flags: the view other than the program's own.
      {this->Path(u"Registry32"), KEY_READ_ACCESS | KEY_WOW64_VIEW_FLAGS,
       !TestFixture::DefaultViewIs32Bit()},
      {this->Path(u"Registry"), KEY_READ_ACCESS | KEY_WOW64_VIEW_FLAGS,
       TestFixture::DefaultViewIs32Bit()},
      // Without a view flag, the program's own view.
      {this->Path(u"Registry"), KEY_READ_ACCESS, !TestFixture::DefaultViewIs32Bit()},
      {this->Path(u"Registry32"), KEY_READ_ACCESS, TestFixture::DefaultViewIs32Bit()},
      // A trailing or doubled backslash names the same key; a leading one names none.
      {this->Path(u"Registry\\"), TestFixture::Read64(), true},
      {base + u"\\\\Registry\\A", TestFixture::Read64(), true},
      {u"\\" + this->Path(u"Registry"), TestFixture::Read64(), false},
      {base, KEY_READ_ACCESS, true},
      {u"", KEY_READ_ACCESS, true},  // HKEY_LOCAL_MACHINE itself
  };
  for (const auto& c : cases) {
    EXPECT_EQ(this->Opens(c.path, c.access), c.opens)
        << StringToUtf8(c.path) << " access " << std::hex << c.access;
  }
}

TYPED_TEST_P(RegistryConformance, NamesCompareWithoutRegardToCase) {
  String upper = this->Path(u"REGISTRY\\a");
  String lower = upper;
  for (char16_t& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
  }
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
  }
  EXPECT_TRUE(this->Opens(upper, TestFixture::Read64())) << StringToUtf8(upper);
  EXPECT_TRUE(this->Opens(lower, TestFixture::Read64())) << StringToUtf8(lower);
  const platform::UniqueRegKey key =
      platform::OpenRegKey(this->Registry(), this->Path(u"registry\\B"), TestFixture::Read64());
  ASSERT_TRUE(key);
  EXPECT_EQ(this->Read(key.Get(), u"INNER"), (RegRead{platform::REG_DWORD_TYPE, {1, 0, 0, 0}}));
  EXPECT_EQ(this->Read(key.Get(), u"inner"), (RegRead{platform::REG_DWORD_TYPE, {1, 0, 0, 0}}));
}

// Subkeys come in Windows' order and as they were spelt when made; a key without any has none.
TYPED_TEST_P(RegistryConformance, ListsDirectSubkeysInEnumerationOrder) {
  EXPECT_THAT(this->Names(this->Path(u"Registry")),
              testing::ElementsAre(u"A", u"b", u"c", this->LongName()));
  EXPECT_THAT(this->Names(this->Path(u"Registry\\A")), testing::IsEmpty());
  EXPECT_THAT(this->Names(this->world.Base()), testing::ElementsAre(u"Order", u"Registry"));
  EXPECT_THAT(
      this->Names(this->world.Base(), platform::KEY_READ_ACCESS | platform::KEY_WOW64_32KEY_FLAG),
      testing::ElementsAre(u"Registry32"));
}

// By lower case: '_' before the letters, ß before ä before Å, ÿ before Ā, the title case ǅ (its
// own lower case) before Ǆ (ǆ); then the units as they are, a surrogate pair before a half-width
// kana. The key made as ä and again as Ä is listed once, as first spelt.
TYPED_TEST_P(RegistryConformance, ListsSubkeysSortedByTheirLowerCase) {
  EXPECT_THAT(this->Names(this->Path(u"Order")),
              testing::ElementsAre(u"_u", u"A", u"a!", u"ab", u"b", u"I", u"Zeta", u"\u00b5",
                                   u"\u00df", u"\u00e4", u"\u00c5", u"\u00ff", u"\u0100", u"\u01c5",
                                   u"\u01c4", u"\u03c2", u"\u03c3", u"\U0002000B", u"\uff71"));
}

// Two names are the same when every unit has the same upper case in the system's table, which
// pairs Ǆ with ǆ but leaves the title case ǅ, the final sigma ς, the dotless ı and the dotted İ,
// the micro sign µ and the capital sharp ẞ to themselves. A key made twice holds the values of
// both makes.
TYPED_TEST_P(RegistryConformance, NamesAreTheSameByTheSystemsUpperCase) {
  const struct Case {
    const char16_t* name;
    const char16_t* marker;  // a value the key found has; empty: any key; null: no key is found
  } cases[] = {
      {u"\u00e4", u"First"}, {u"\u00c4", u"Second"},  {u"\u00c4", u"First"},
      {u"\u01c6", u"Upper"}, {u"\u01c5", u"Title"},   {u"\u03a3", u"Medial"},
      {u"\u03c2", u"Final"}, {u"\u03a3", u"\u00f6L"}, {u"\u0178", u""},
      {u"\u0101", u""},      {u"\u00e5", u""},        {u"i", u""},
      {u"\u0131", nullptr},  {u"\u0130", nullptr},    {u"\u039c", nullptr},
      {u"\u03bc", nullptr},  {u"\u1e9e", nullptr},    {u"\u00c5\u00c5", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.name));
    const platform::UniqueRegKey key = platform::OpenRegKey(
        this->Registry(), this->Path(u"Order\\" + String(c.name)), TestFixture::Read64());
    EXPECT_EQ(static_cast<bool>(key), c.marker != nullptr);
    if (!key || c.marker == nullptr || *c.marker == u'\0') continue;
    EXPECT_NE(this->Read(key.Get(), c.marker), std::nullopt) << StringToUtf8(c.marker);
  }
  const platform::UniqueRegKey key =
      platform::OpenRegKey(this->Registry(), this->Path(u"ORDER\\\u03c3"), TestFixture::Read64());
  ASSERT_TRUE(key);
  EXPECT_EQ(this->Read(key.Get(), u"\u00d6L"), (RegRead{platform::REG_DWORD_TYPE, {1, 0, 0, 0}}));
  EXPECT_EQ(this->Read(key.Get(), u"OL"), std::nullopt);
}

TYPED_TEST_P(RegistryConformance, ReturnsTypesAndBytesAsStored) {
  const struct Case {
    const char16_t* name;
    RegRead read;
  } cases[] = {
      {u"Sz", {platform::REG_SZ_TYPE, Utf16Z(u"ＤＲ４ 2016")}},
      {u"Expand", {platform::REG_EXPAND_SZ_TYPE, Utf16Z(u"%SystemRoot%\\x")}},
      {u"Dword", {platform::REG_DWORD_TYPE, {10, 0, 0, 0}}},
      {u"dword", {platform::REG_DWORD_TYPE, {10, 0, 0, 0}}},
      {u"Bin", {platform::REG_BINARY_TYPE, {1, 2, 0xff}}},
      {u"EmptyBin", {platform::REG_BINARY_TYPE, {}}},
      {u"Multi", {platform::REG_MULTI_SZ_TYPE, Utf16Z(String(u"a\0b\0", 4))}},
      {u"Empty", {platform::REG_SZ_TYPE, {}}},
      {u"NoNul", {platform::REG_SZ_TYPE, {'a', 0, 'b', 0, 'c'}}},
      {u"Qword", {platform::REG_QWORD_TYPE, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}}},
      {u"ShortDword", {platform::REG_DWORD_TYPE, {0x34, 0x12}}},
      {u"Type99", {0x63, {0, 1, 2}}},
      {u"Large", {platform::REG_BINARY_TYPE, TestFixture::LargeData()}},
      {u"", {platform::REG_SZ_TYPE, Utf16Z(u"default")}},
  };
  const platform::UniqueRegKey key =
      platform::OpenRegKey(this->Registry(), this->Path(u"Registry"), TestFixture::Read64());
  ASSERT_TRUE(key);
  for (const auto& c : cases) {
    EXPECT_EQ(this->Read(key.Get(), c.name), c.read) << StringToUtf8(c.name);
  }
  for (StringView missing : {u"Missing", u"Sz ", u"Inner"}) {
    EXPECT_EQ(this->Read(key.Get(), missing), std::nullopt) << StringToUtf8(missing);
  }
}

TYPED_TEST_P(RegistryConformance, EachViewHoldsOnlyItsOwnValues) {
  const platform::UniqueRegKey key32 =
      platform::OpenRegKey(this->Registry(), this->Path(u"Registry32"),
                           platform::KEY_QUERY_VALUE_ACCESS | platform::KEY_WOW64_32KEY_FLAG);
  ASSERT_TRUE(key32);
  EXPECT_EQ(this->Read(key32.Get(), u"Only32"),
            (RegRead{platform::REG_SZ_TYPE, Utf16Z(u"thirty-two")}));
  EXPECT_EQ(this->Read(key32.Get(), u"Sz"), std::nullopt);
}

// Every open gives a key of its own: closing one leaves the others as they were.
TYPED_TEST_P(RegistryConformance, EachOpenKeyIsClosedOnItsOwn) {
  platform::RegKey first = 0;
  platform::RegKey second = 0;
  ASSERT_TRUE(this->Registry().OpenKey(this->Path(u"Registry"), TestFixture::Read64(), first));
  ASSERT_TRUE(this->Registry().OpenKey(this->Path(u"registry"), TestFixture::Read64(), second));
  EXPECT_NE(first, second);
  this->Registry().CloseKey(first);
  EXPECT_EQ(this->Read(second, u"Dword"), (RegRead{platform::REG_DWORD_TYPE, {10, 0, 0, 0}}));
  EXPECT_EQ(this->Registry().SubKeyNames(second).size(), 4u);
  this->Registry().CloseKey(second);
}

REGISTER_TYPED_TEST_SUITE_P(RegistryConformance, OpensKeysOfTheRequestedViewWithTheRequestedAccess,
                            NamesCompareWithoutRegardToCase, ListsDirectSubkeysInEnumerationOrder,
                            ListsSubkeysSortedByTheirLowerCase,
                            NamesAreTheSameByTheSystemsUpperCase, ReturnsTypesAndBytesAsStored,
                            EachViewHoldsOnlyItsOwnValues, EachOpenKeyIsClosedOnItsOwn);

}  // namespace conformance
