/*
 * Parses a Wine prefix's system.reg and checks what comes out through the registry interface:
 * value forms, escapes, key order, the 32-bit view, links and damaged input. A test puts text into
 * system.reg in its own temporary directory, which WINEPREFIX names, and then asks the native
 * registry about it. The helpers open a key, take what they need and close it again, so a later
 * call meets the file as it is by then. The last two tests go through TRegistry and the table of
 * registered systems, which read the same prefix. The file has to be in place before the question
 * is asked.
 */
#include "portable/SystemReg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>

#include "base/ssExcept.h"
#include "support/Matchers.h"
#include "support/RegistryText.h"
#include "support/ScopedEnvVar.h"
#include "support/TempDir.h"
#include "sysinfo/aaDotNetAppInfo.h"
#include "vcl/Registry.h"

namespace {

namespace fs = std::filesystem;
using platform::IRegistry;
using platform::KEY_READ_ACCESS;
using platform::KEY_WOW64_32KEY_FLAG;
using platform::RegKey;
using platform::posix::SystemReg;
using testing::ElementsAre;
using Bytes = std::vector<uint8_t>;
using testsupport::kHeader32;
using testsupport::kHeader64;
using testsupport::LinkTarget;
using testsupport::Utf16;

// A Wine prefix of its own for each test, made the current one through WINEPREFIX.
class SystemRegTest : public testing::Test {
 protected:
  // Replaces the whole file, so a loop can call it once per case. The stream closes on return,
  // which flushes the text before the registry looks at it.
  void Write(std::string_view content) {
    std::ofstream out(FPrefix / "system.reg", std::ios::binary | std::ios::trunc);
    out << content;
  }

  static IRegistry& Registry() { return IRegistry::Native(); }

  // False means the key could not be opened. A registry file that cannot be read raises an
  // exception instead, and it passes through here to the caller.
  static bool Exists(StringView path, uint32_t access = KEY_READ_ACCESS) {
    RegKey key = 0;
    if (!Registry().OpenKey(path, access, key)) return false;
    Registry().CloseKey(key);
    return true;
  }

  // A missing key gives the marker <no key>, which keeps it apart from a key without subkeys,
  // whose list is empty.
  static std::vector<String> Names(StringView path, uint32_t access = KEY_READ_ACCESS) {
    RegKey key = 0;
    if (!Registry().OpenKey(path, access, key)) return {u"<no key>"};
    auto names = Registry().SubKeyNames(key);
    Registry().CloseKey(key);
    return names;
  }

  // The stored type and the raw bytes. Equality takes both, so a right text under the wrong type
  // still fails a comparison.
  struct Value {
    uint32_t type;
    Bytes data;
    bool operator==(const Value&) const = default;
  };
  // Found by googletest through the argument's type. It prints the size and not the bytes, which
  // keeps a failure readable when the data is long.
  friend void PrintTo(const Value& v, std::ostream* os) {
    *os << "type " << v.type << ", " << v.data.size() << " bytes";
  }

  // Answers nullopt for a missing key as well as for a missing value; a test that must tell them
  // apart asks Exists too.
  static std::optional<Value> Read(StringView path, StringView name,
                                   uint32_t access = KEY_READ_ACCESS) {
    RegKey key = 0;
    if (!Registry().OpenKey(path, access, key)) return std::nullopt;
    Value value{};
    const bool found = Registry().QueryValue(key, name, value.type, value.data);
    // Closed before the result is looked at, so the key is released on both ways out.
    Registry().CloseKey(key);
    if (!found) return std::nullopt;
    return value;
  }

  // These three members depend on their order: the path comes from the directory and the variable
  // from the path. They are destroyed in reverse, so the variable's scope ends before the
  // directory's.
  testsupport::TempDir FTemp{"dr4reg"};
  fs::path FPrefix = FTemp.Path();
  testsupport::ScopedEnvVar FEnv{"WINEPREFIX", FPrefix.string()};
};

TEST_F(SystemRegTest, ReadsEveryValueForm) {
  // In these literals a backslash of the file is written twice, and the file itself doubles the
  // separators in a section name, so four backslashes here are one separator in the key's path.
  // The type in hex(...) is hexadecimal too: hex(63) is type 0x63, which is 99. A backslash at the
  // end of a line carries the byte list on, and the blanks that start the next line do not count.
  Write(std::string(kHeader64) +
        "[Software\\\\Forms] 1797307444\n"
        "#time=1dd8c4952c8aa58\n"
        "@=\"def\"\n"
        "\"Sz\"=\"C:\\\\App\"\n"
        "\"EmptySz\"=\"\"\n"
        "\"Expand\"=str(2):\"%ProgramFiles%\\\\QOR\"\n"
        "\"Multi\"=str(7):\"a\\0b\\0\"\n"
        "\"Dword\"=dword:0000000a\n"
        "\"DwordHigh\"=dword:fffffffe\n"
        "\"Short\"=hex(4):0a,00\n"
        "\"Bin\"=hex:00,7f,ff\n"
        "\"EmptyBin\"=hex:\n"
        "\"NoNul\"=hex(1):61,00,62,00,63\n"
        "\"EmptyNoNul\"=hex(1):\n"
        "\"Qword\"=hex(b):88,77,66,55,44,33,22,11\n"
        "\"Type99\"=hex(63):00,01,02\n"
        "\"Long\"=hex:00,01,02,\\\n"
        "  03,04,\\\n"
        "  05\n"
        "\n");
  // Quoted texts gain a terminating NUL and byte lists are kept as they stand: EmptySz is two zero
  // bytes, while EmptyNoNul is no bytes at all. A dword is stored low byte first, so 0000000a
  // becomes 0a 00 00 00, but hex(4) with two bytes stays two bytes long. Multi needs its length of
  // 4 given, because a plain literal would end at the first NUL.
  const struct Case {
    const char16_t* name;
    Value value;
  } cases[] = {
      {u"", {platform::REG_SZ_TYPE, Utf16(u"def")}},
      {u"Sz", {platform::REG_SZ_TYPE, Utf16(u"C:\\App")}},
      {u"EmptySz", {platform::REG_SZ_TYPE, {0, 0}}},
      {u"Expand", {platform::REG_EXPAND_SZ_TYPE, Utf16(u"%ProgramFiles%\\QOR")}},
      {u"Multi", {platform::REG_MULTI_SZ_TYPE, Utf16(String(u"a\0b\0", 4))}},
      {u"Dword", {platform::REG_DWORD_TYPE, {10, 0, 0, 0}}},
      {u"DwordHigh", {platform::REG_DWORD_TYPE, {0xfe, 0xff, 0xff, 0xff}}},
      {u"Short", {platform::REG_DWORD_TYPE, {10, 0}}},
      {u"Bin", {platform::REG_BINARY_TYPE, {0, 0x7f, 0xff}}},
      {u"EmptyBin", {platform::REG_BINARY_TYPE, {}}},
      {u"NoNul", {platform::REG_SZ_TYPE, {'a', 0, 'b', 0, 'c'}}},
      {u"EmptyNoNul", {platform::REG_SZ_TYPE, {}}},
      {u"Qword", {platform::REG_QWORD_TYPE, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}}},
      {u"Type99", {0x63, {0, 1, 2}}},
      {u"Long", {platform::REG_BINARY_TYPE, {0, 1, 2, 3, 4, 5}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(u"Software\\Forms", c.name), c.value) << StringToUtf8(c.name);
  }
  EXPECT_EQ(Read(u"Software\\Forms", u"Missing"), std::nullopt);
}

// Names and texts as Wine escapes them.
TEST_F(SystemRegTest, DecodesEscapesInNamesAndTexts) {
  // An octal escape takes at most three digits and a hex escape at most four. So \0017 is
  // character 1 and then 7, \29 is character 2 and then 9, since 9 is no octal digit, and \x30421i
  // is U+3042 followed by 1i. An escape can also end early: \xe9z is U+00E9 and z. A backslash
  // before anything else, or \x without digits, leaves just the letter.
  Write(std::string(kHeader64) +
        "[Software\\\\Esc] 1\n"
        "\"esc\"=\"a\\\\b\\\"c\\td\\ne\\rf\\1g\x7fh\\x30421i\\x3042zj\"\n"
        "\"ctl\"=\"\\a\\b\\v\\f\\e|\\0017|\\29|\\37\"\n"
        "\"hex\"=\"\\x00e9a|\\xe9z|\\x0100b|\\xd83d\\xde00|\\x|\\q\"\n"
        "\"utf8\"=\"\xe6\x97\xa5\xe6\x9c\xac\"\n"
        "\"va\\\"l\\\\ n\\x3042a\\tb=c[]\"=\"x\"\n"
        "\"embnul\"=\"ab\\0cd\"\n"
        "[Software\\\\Esc\\\\br\\[ack\\]et] 1\n"
        "[Software\\\\Esc\\\\quo\"te] 1\n"
        "[Software\\\\Esc\\\\\\x65e5\\x672cabc] 1\n"
        "[Software\\\\Esc\\\\ctl\\1\\37\x7f] 1\n"
        "[Software\\\\Esc\\\\tab\\there] 1\n");
  // The ctl text is split after \x01 and \x02 because a C++ hex escape takes every hex digit that
  // follows: \x017 would be one character. The embnul text gives its length of 5 to keep the NUL
  // inside it.
  const struct Case {
    const char16_t* name;
    String text;
  } cases[] = {
      {u"esc", u"a\\b\"c\td\ne\rf\x01g\x7fh\u30421i\u3042zj"},
      {u"ctl", String(u"\a\b\v\f\x1b|\x01"
                      u"7|\x02"
                      u"9|\x1f")},
      {u"hex", u"\u00e9a|\u00e9z|\u0100b|\U0001F600|x|q"},
      {u"utf8", u"日本"},
      {u"va\"l\\ n\u3042a\tb=c[]", u"x"},
      {u"embnul", String(u"ab\0cd", 5)},
  };
  for (const auto& c : cases) {
    const auto value = Read(u"Software\\Esc", c.name);
    ASSERT_TRUE(value) << StringToUtf8(c.name);
    EXPECT_EQ(value->data, Utf16(c.text)) << StringToUtf8(c.name);
  }
  // Only an unescaped closing bracket ends a section name, and a bare quote in it is an ordinary
  // character.
  EXPECT_THAT(Names(u"Software\\Esc"),
              ElementsAre(u"br[ack]et", u"ctl\x01\x1f\x7f", u"quo\"te", u"tab\there", u"日本abc"));
  EXPECT_TRUE(Exists(u"Software\\Esc\\日本ABC"));
}

TEST_F(SystemRegTest, ComparesNamesWithoutRegardToCase) {
  // The b in \x0100b is itself a hex digit, so all four digits are needed to end the escape before
  // it; in \xe9z the z ends it.
  Write(std::string(kHeader64) +
        "[Software\\\\Vendor\\\\B\\xe9z] 1\n"
        "\"QORVersionString\"=\"201610A\"\n"
        "[Software\\\\Vendor\\\\C\\x0100b] 1\n"
        "[Software\\\\Vendor\\\\\\xff21\\xff22] 1\n"
        "[Software\\\\Vendor\\\\\\x0416\\x0451] 1\n"
        "[Software\\\\Vendor\\\\\\x0131] 1\n");
  // Case is ignored beyond ASCII as well: accented Latin, full-width and Cyrillic letters each
  // match their other case.
  for (StringView path : {u"SOFTWARE\\VENDOR\\b\u00c9Z", u"software\\vendor\\c\u0101B",
                          u"Software\\Vendor\\ａｂ", u"Software\\Vendor\\\u0436\u0401"}) {
    EXPECT_TRUE(Exists(path)) << StringToUtf8(path);
  }
  EXPECT_FALSE(Exists(u"Software\\Vendor\\\u0130"));  // dotted capital I is another letter
  EXPECT_TRUE(Read(u"software\\vendor\\b\u00e9z", u"qorversionstring"));
  // Names are listed as the file spells them.
  EXPECT_THAT(Names(u"software\\VENDOR"),
              ElementsAre(u"B\u00e9z", u"C\u0100b", u"\u0131", u"\u0416\u0451", u"ＡＢ"));
}

TEST_F(SystemRegTest, ListsSubkeysSortedWithImplicitParents) {
  Write(std::string(kHeader64) +
        "[Uninstall\\\\Zeta\\\\Deep] 1\n"
        "[Uninstall\\\\alpha] 1\n"
        "\"v\"=\"1\"\n"
        "[Uninstall\\\\ZETA] 1\n"
        "\"w\"=\"2\"\n"
        "[uninstall\\\\Alpha] 1\n"
        "\"v\"=\"3\"\n"
        "[Uninstall\\\\\\x41lpha\\\\\\\\Beta\\\\] 1\n"
        "[Other] 1\n"
        "[\\\\Uninstall\\\\\\x41LPHA] 1\n"
        "\"u\"=\"4\"\n");
  // Zeta exists from the first line on, though only its subkey Deep has a section there. The
  // spelling met first is kept, so the later ZETA and Alpha add values without renaming the key.
  // The order ignores case: by plain character codes Zeta would come before alpha.
  EXPECT_THAT(Names(u"Uninstall"), ElementsAre(u"alpha", u"Zeta"));
  EXPECT_THAT(Names(u"Uninstall\\Zeta"), ElementsAre(u"Deep"));
  // Escaped names and empty ones between the separators name the same keys.
  EXPECT_THAT(Names(u"Uninstall\\alpha"), ElementsAre(u"Beta"));
  EXPECT_EQ(Read(u"Uninstall\\alpha", u"u")->data, Utf16(u"4"));
  // The empty path opens the root of the tree.
  EXPECT_THAT(Names(u""), ElementsAre(u"Other", u"Uninstall"));
  // A section met twice is one key; a value set twice keeps the later data.
  EXPECT_EQ(Read(u"Uninstall\\zeta", u"w")->data, Utf16(u"2"));
  EXPECT_EQ(Read(u"Uninstall\\alpha", u"v")->data, Utf16(u"3"));
}

TEST_F(SystemRegTest, The32BitViewOfA64BitPrefixIsWow6432Node) {
  Write(std::string(kHeader64) +
        "[Software\\\\Vendor\\\\Native] 1\n"
        "[Software\\\\Wow6432Node\\\\Vendor\\\\App] 1\n"
        "\"InstallDirectory\"=\"C:\\\\QOR\"\n"
        "[System\\\\CurrentControlSet\\\\Control\\\\ProductOptions] 1\n");
  constexpr uint32_t k32 = KEY_READ_ACCESS | KEY_WOW64_32KEY_FLAG;
  constexpr uint32_t k64 = KEY_READ_ACCESS | 0x0100;
  // Without a flag a 64-bit prefix shows its 64-bit view, so App is found only with the 32-bit
  // flag or by naming Wow6432Node. A path that already names Wow6432Node is not redirected a
  // second time, and keys under System are the same in both views. Adding 0x0100 to the 32-bit
  // flag does not bring Native back.
  const struct Case {
    const char16_t* path;
    uint32_t access;
    bool exists;
  } cases[] = {
      {u"Software\\Vendor\\App", k32, true},
      {u"SOFTWARE\\vendor\\app", k32, true},
      {u"Software\\Vendor\\App", KEY_READ_ACCESS, false},
      {u"Software\\Vendor\\App", k64, false},
      {u"Software\\Vendor\\Native", k32, false},
      {u"Software\\Vendor\\Native", k64, true},
      {u"Software\\Wow6432Node\\Vendor\\App", k32, true},
      {u"Software\\Wow6432Node\\Vendor\\App", KEY_READ_ACCESS, true},
      {u"System\\CurrentControlSet\\Control\\ProductOptions", k32, true},
      {u"Software\\Vendor\\Native", k32 | 0x0100, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Exists(c.path, c.access), c.exists) << StringToUtf8(c.path) << " " << c.access;
  }
  // In the 32-bit view Software is the Wow6432Node key itself, so its children are listed and the
  // node's own name is not.
  EXPECT_THAT(Names(u"Software", k32), ElementsAre(u"Vendor"));
  EXPECT_THAT(Names(u"Software", KEY_READ_ACCESS), ElementsAre(u"Vendor", u"Wow6432Node"));
  EXPECT_EQ(Read(u"Software\\Vendor\\App", u"InstallDirectory", k32)->data, Utf16(u"C:\\QOR"));
}

TEST_F(SystemRegTest, A32BitPrefixHasOneView) {
  // A header without an architecture line counts as a 32-bit prefix. There the 32-bit flag
  // redirects nothing, so Other is not found by a path that leaves out Wow6432Node.
  for (std::string header : {std::string(kHeader32), std::string("WINE REGISTRY Version 2\n")}) {
    Write(header +
          "[Software\\\\Vendor\\\\App] 1\n"
          "[Software\\\\Wow6432Node\\\\Vendor\\\\Other] 1\n");
    EXPECT_TRUE(Exists(u"Software\\Vendor\\App", KEY_READ_ACCESS | KEY_WOW64_32KEY_FLAG));
    EXPECT_FALSE(Exists(u"Software\\Vendor\\Other", KEY_READ_ACCESS | KEY_WOW64_32KEY_FLAG));
  }
}

TEST_F(SystemRegTest, FollowsLinkKeysIntoTheMachineTree) {
  Write(std::string(kHeader64) +
        "[Software\\\\Classes\\\\Wow6432Node\\\\CLSID\\\\{1}] 1\n"
        "@=\"thirty-two\"\n"
        "[Software\\\\Wow6432Node\\\\Classes] 1\n"
        "#link\n"
        "\"SymbolicLinkValue\"=" +
        LinkTarget("\\Registry\\Machine\\Software\\Classes\\Wow6432Node") +
        "\n"
        "[Software\\\\Loop\\\\A] 1\n#link\n\"SymbolicLinkValue\"=" +
        LinkTarget("\\REGISTRY\\MACHINE\\Software\\Loop\\B") +
        "\n"
        "[Software\\\\Loop\\\\B] 1\n#link\n\"SymbolicLinkValue\"=" +
        LinkTarget("\\Registry\\Machine\\Software\\Loop\\A") +
        "\n"
        "[Software\\\\Loop\\\\User] 1\n#link\n\"SymbolicLinkValue\"=" +
        LinkTarget("\\Registry\\User\\S-1-5-21") +
        "\n"
        "[Software\\\\Loop\\\\NoTarget] 1\n#link\n");
  // Two steps lead to the value: the 32-bit view turns the path into
  // Software\Wow6432Node\Classes\CLSID\{1}, and the link at Classes then leads to
  // Software\Classes\Wow6432Node\CLSID\{1}.
  EXPECT_EQ(
      Read(u"Software\\Classes\\CLSID\\{1}", u"", KEY_READ_ACCESS | KEY_WOW64_32KEY_FLAG)->data,
      Utf16(u"thirty-two"));
  EXPECT_THAT(Names(u"Software\\Wow6432Node\\Classes"), ElementsAre(u"CLSID"));
  // A and B point at each other, so following them has to end in a missing key and not run on. A
  // target outside the machine tree and a link without a target are missing keys too.
  for (StringView path :
       {u"Software\\Loop\\A", u"Software\\Loop\\User", u"Software\\Loop\\NoTarget"}) {
    EXPECT_FALSE(Exists(path)) << StringToUtf8(path);
  }
  // The link keys themselves are still listed under their parent.
  EXPECT_THAT(Names(u"Software\\Loop"), ElementsAre(u"A", u"B", u"NoTarget", u"User"));
}

// Each bad line is dropped on its own; the good value after it is read.
TEST_F(SystemRegTest, SkipsLinesThatDoNotParse) {
  // Some miss by a single character: LongDword has nine digits where eight fit, and WideByte's 100
  // is more than a byte holds. The line with Bad ends inside an escape, before any closing quote.
  const char* badLines[] = {
      "\"NoEquals\" \"x\"",
      "\"Unknown\"=foo:1",
      "\"Unterminated\"=\"abc",
      "\"Trailing\"=\"a\" b",
      "\"UnterminatedName=\"x\"",
      "NoQuotes=\"x\"",
      "\"LongDword\"=dword:000000001",
      "\"HexDword\"=dword:0000000g",
      "\"EmptyDword\"=dword:",
      "\"WideByte\"=hex:100",
      "\"EmptyByte\"=hex:00,,01",
      "\"BadByte\"=hex:0x",
      "\"AbsurdType\"=hex(123456789):00",
      "\"NoType\"=hex():00",
      "\"StrNoQuote\"=str(2):abc",
      "\"StrBadType\"=str(z):\"a\"",
      "\"Bad\\x",
      "[Unclosed\\\\Header 1",
      "[] 1",
  };
  for (const char* bad : badLines) {
    Write(std::string(kHeader64) + "[Key] 1\n" + bad + "\n\"Good\"=dword:00000001\n[Next] 1\n");
    // The two bad section headers are let off this check, because a value after a broken header is
    // not promised to the section before it. They must still create no key, which the list of
    // names below shows.
    EXPECT_TRUE(Read(u"Key", u"Good") || std::string_view(bad).front() == '[') << bad;
    EXPECT_TRUE(Exists(u"Next")) << bad;
    EXPECT_THAT(Names(u""), ElementsAre(u"Key", u"Next")) << bad;
  }
}

TEST_F(SystemRegTest, ValuesOutsideAGoodSectionAreDropped) {
  // Orphan stands before any section and Lost after a header that never closes. Neither may create
  // a key or be carried over into Key.
  Write(std::string(kHeader64) +
        "\"Orphan\"=\"x\"\n"
        "[Unclosed\\\\Key 1\n"
        "\"Lost\"=\"y\"\n"
        "[Key] 1\n"
        "\"Kept\"=\"z\"\n");
  EXPECT_THAT(Names(u""), ElementsAre(u"Key"));
  EXPECT_FALSE(Read(u"Key", u"Lost"));
  EXPECT_TRUE(Read(u"Key", u"Kept"));
}

TEST_F(SystemRegTest, AByteListCutOffIsNoValue) {
  // The line that cuts a list short is not swallowed as its continuation: the section Next and the
  // value After are still read. The end of the file cuts a list in the same way.
  Write(std::string(kHeader64) +
        "[Key] 1\n"
        "\"CutByHeader\"=hex:00,01,\\\n"
        "[Next] 1\n"
        "\"CutByValue\"=hex:00,\\\n"
        "\"After\"=dword:00000002\n"
        "\"CutByEnd\"=hex(3):00,\\\n");
  EXPECT_FALSE(Read(u"Key", u"CutByHeader"));
  EXPECT_FALSE(Read(u"Next", u"CutByValue"));
  EXPECT_FALSE(Read(u"Next", u"CutByEnd"));
  EXPECT_EQ(Read(u"Next", u"After")->data, Bytes({2, 0, 0, 0}));
}

TEST_F(SystemRegTest, LongDataIsReadWhole) {
  std::string bytes;
  for (int line = 0; line < 20000; ++line) bytes += "00,01,02,03,04,05,06,07,08,09,\\\n  ";
  const std::string text(300000, 'x');
  Write(std::string(kHeader64) + "[Key] 1\n\"Bin\"=hex:" + bytes + "ff\n\"Text\"=\"" + text +
        "\"\n");
  // 20000 lines of ten bytes and the closing ff make 200001 bytes. The text takes two bytes for
  // each of its 300000 characters and two for the NUL.
  EXPECT_EQ(Read(u"Key", u"Bin")->data.size(), 200001u);
  EXPECT_EQ(Read(u"Key", u"Text")->data.size(), 2 * text.size() + 2);
}

TEST_F(SystemRegTest, WithoutARegistryNoKeyExists) {
  // No file at all.
  EXPECT_FALSE(Exists(u"Software"));
  // The root opens even without a file and has no subkeys, so the list is empty and not the <no
  // key> marker.
  EXPECT_THAT(Names(u""), ElementsAre());
  // A file of another format.
  Write("REGEDIT4\n\n[Software\\\\Vendor] 1\n");
  EXPECT_FALSE(Exists(u"Software\\Vendor"));
}

// A registry that is there but cannot be read is an error naming it, never a registry without
// the product; and a FIFO is refused at once, never waited on.
TEST_F(SystemRegTest, ARegistryThatCannotBeReadRaisesAnErrorNamingIt) {
  const fs::path file = FPrefix / "system.reg";
  // The message up to the error number; each case adds its own number and the closing bracket.
  const std::string message = "ファイル '" + file.string() + "' を読み込めません (エラー ";
  const struct {
    const char* name;
    std::function<void()> make;
    const char* code;
  } cases[] = {
      {"a folder", [&] { fs::create_directory(file); }, "5)"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }, "30)"},
      {"larger than any prefix's",
       [&] {
         // Makes an empty file and then stretches it to 300 MiB, so the test need not write that
         // much itself.
         Write("");
         fs::resize_file(file, 300u << 20);
       },
       "223)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before left a folder or a FIFO at this very path, and the next one could not be
    // made over it.
    fs::remove_all(file);
    c.make();
    EXPECT_THAT([] { Exists(u"Software"); }, Raises<EInOutError>(Utf8ToString(message + c.code)));
  }
}

TEST_F(SystemRegTest, AChangedFileIsReadAgainWhileOpenKeysKeepTheirContent) {
  Write(std::string(kHeader64) + "[Key] 1\n\"V\"=\"old\"\n");
  // This key stays open across the rewrite and goes on answering from the content it was opened
  // on, while keys opened later see the new file. Once closed, the handle finds nothing, even for
  // a value it had before.
  RegKey open = 0;
  ASSERT_TRUE(Registry().OpenKey(u"Key", KEY_READ_ACCESS, open));
  Write(std::string(kHeader64) + "[Key] 1\n\"V\"=\"newer\"\n[Added] 1\n");
  EXPECT_EQ(Read(u"Key", u"V")->data, Utf16(u"newer"));
  EXPECT_TRUE(Exists(u"Added"));
  uint32_t type = 0;
  Bytes data;
  ASSERT_TRUE(Registry().QueryValue(open, u"V", type, data));
  EXPECT_EQ(data, Utf16(u"old"));
  Registry().CloseKey(open);
  EXPECT_FALSE(Registry().QueryValue(open, u"V", type, data));
}

TEST_F(SystemRegTest, RegistryObjectReadsAnUninstallEntryOfTheWineprefix) {
  Write(std::string(kHeader64) +
        "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\DR4DD] "
        "1797307444\n"
        "#time=1dd8c4952c8aa58\n"
        "\"DisplayName\"=\"\\xff24\\xff32\\xff14\"\n"
        "\"InstallDirectory\"=str(2):\"C:\\\\QOR\\\\DR4\"\n"
        "\"IsHQB\"=dword:00000001\n"
        "\"QORVersionString\"=\"\"\n"
        "\"Wide\"=hex(4):01,00,00,00,00\n");
  // The path used here leaves out Wow6432Node and differs in case from the file; the 32-bit flag
  // and the comparison without case bring it to the entry.
  TRegistry reg(KEY_READ_ACCESS | KEY_WOW64_32KEY_FLAG);
  const String uninstall = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\UnInstall";
  ASSERT_TRUE(reg.KeyExists(uninstall));
  ASSERT_TRUE(reg.OpenKeyReadOnly(uninstall));
  EXPECT_THAT(reg.GetKeyNames(), ElementsAre(u"DR4DD"));
  // The whole path is given again although a key is already open, so it has to be resolved from
  // the root and not from that key.
  ASSERT_TRUE(reg.OpenKeyReadOnly(uninstall + u"\\DR4DD"));
  EXPECT_EQ(reg.ReadString(u"DisplayName"), u"ＤＲ４");
  EXPECT_EQ(reg.ReadString(u"InstallDirectory"), u"C:\\QOR\\DR4");
  // An empty text is still a value: it exists and reads as empty.
  EXPECT_TRUE(reg.ValueExists(u"QORVersionString"));
  EXPECT_EQ(reg.ReadString(u"QORVersionString"), u"");
  EXPECT_EQ(reg.ReadInteger(u"IsHQB"), 1);
  // Wide has a dword's type but five bytes, and IsHQB is a number asked for as text. Both raise an
  // exception and are not converted.
  EXPECT_THROW(reg.ReadInteger(u"Wide"), ERegistryException);
  EXPECT_THROW(reg.ReadString(u"IsHQB"), ERegistryException);
}

// The registered systems come in the order Wine enumerates the uninstall entries, whatever order
// the file holds them in: the entry without the blank before the one with it, '_' before the
// letters.
TEST_F(SystemRegTest, RegisteredSystemsComeInTheRegistrysOrderWhateverTheFilesOrder) {
  std::string keys = kHeader64;
  for (const char* id : {"KKB01", "DR4DD ", "_OLD", "DR4DD", "Abc"}) {
    // The id goes into the directory as well as the key's name, so the directory tells which entry
    // an answer came from.
    keys += std::string(
                "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\"
                "Uninstall\\\\") +
            id + "] 1797307444\n\"QORVersionString\"=\"201610\"\n\"InstallDirectory\"=\"C:\\\\" +
            id + "\"\n";
  }
  Write(keys);
  TQorDotNetSysArray table;
  std::vector<String> ids;
  for (int32_t i = 0; i < table.Count(); ++i) ids.push_back(table.GetObject(i)->ProgramID());
  // The underscore is 0x5f, between the capitals and the small letters. It comes first only
  // because names are compared in lower case, where a is 0x61; compared in capitals, _OLD would
  // come last.
  EXPECT_THAT(ids, ElementsAre(u"_OLD", u"Abc", u"DR4DD", u"DR4DD ", u"KKB01"));
  const TQorDotNetSysInfo* found = table.QorSysInfo(u"dr4dd");
  ASSERT_NE(found, nullptr);
  // The entry with the blank would answer with a directory that ends in a blank, so this shows
  // that the lookup ignores case and still picks the right one of the two.
  EXPECT_EQ(found->AppDir(), u"C:\\DR4DD");
}

}  // namespace
