// The check of what a write of the repair flag left in a settings file, on the bytes that landed:
// what the profile functions read back must be the original with the flag, however the writer
// laid the lines out. The same on every build, through its own code page service (932).
#include <gtest/gtest.h>

#include <string>

#include "portable/CodePage932.h"
#include "portable/ProfileWriteCheck.h"

namespace {

using platform::portable::ProfileWriteCheck;

constexpr char16_t kSection[] = u"Control";
constexpr char16_t kKey[] = u"Update201610/CorporateNo";

// A settings file of the kind the repair meets: a value in code page 932 ("経理"), a blank line,
// the control section with a setting of its own.
const std::string kAnsi =
    "[System]\r\nName = \x8C\x6F\x97\x9D\r\nPath=C:\\QOR\r\n\r\n[Control]\r\nMode=2\r\n";
// The same with the flag as Windows writes it: added after the section's last key.
const std::string kAnsiFlagged =
    "[System]\r\nName = \x8C\x6F\x97\x9D\r\nPath=C:\\QOR\r\n\r\n[Control]\r\nMode=2\r\n"
    "Update201610/CorporateNo=1\r\n";

// Text as UTF-16LE bytes after the byte-order mark.
std::string Utf16(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

struct Case {
  const char* what;
  std::string original;
  std::string landed;
  bool whole;
};

TEST(ProfileWriteCheck, TellsAWholeWriteFromOneThatLostWhatWasRead) {
  const std::u16string utf16 = u"[データ]\r\n名前=経理\r\n[Control]\r\n";
  const std::u16string utf16Flagged = utf16 + u"Update201610/CorporateNo=1\r\n";
  const Case cases[] = {
      {"written in place", kAnsi, kAnsiFlagged, true},
      {"rewritten without blank lines and re-spaced", kAnsi,
       "[System]\r\nName=\x8C\x6F\x97\x9D\r\nPath=C:\\QOR\r\n[Control]\r\nMode=2\r\n"
       "Update201610/CorporateNo=1\r\n",
       true},
      {"names in another case, values quoted", kAnsi,
       "[SYSTEM]\r\nname=\"\x8C\x6F\x97\x9D\"\r\nPATH=C:\\QOR\r\n[control]\r\nMode=2\r\n"
       "update201610/corporateno=1\r\n",
       true},
      {"a flag of 0 replaced", "[Control]\r\nUpdate201610/CorporateNo=0\r\nMode=2\r\n",
       "[Control]\r\nUpdate201610/CorporateNo=1\r\nMode=2\r\n", true},
      {"a new file", "", "[Control]\r\nUpdate201610/CorporateNo=1\r\n", true},
      {"a key lost", kAnsi,
       "[System]\r\nName = \x8C\x6F\x97\x9D\r\n[Control]\r\nMode=2\r\n"
       "Update201610/CorporateNo=1\r\n",
       false},
      {"a section lost", kAnsi, "[Control]\r\nMode=2\r\nUpdate201610/CorporateNo=1\r\n", false},
      {"a section lost with no keys", "[Empty]\r\n[Control]\r\n",
       "[Control]\r\nUpdate201610/CorporateNo=1\r\n", false},
      {"a key of the unnamed section lost", "Top=1\r\n[Control]\r\n",
       "[Control]\r\nUpdate201610/CorporateNo=1\r\n", false},
      {"a value changed", kAnsi,
       "[System]\r\nName = \x8C\x6F\x97\x9D\r\nPath=C:\\QOR\r\n\r\n[Control]\r\nMode=3\r\n"
       "Update201610/CorporateNo=1\r\n",
       false},
      {"a value of the control section lost beside the flag", kAnsi,
       "[System]\r\nName = \x8C\x6F\x97\x9D\r\nPath=C:\\QOR\r\n\r\n[Control]\r\n"
       "Update201610/CorporateNo=1\r\n",
       false},
      {"the flag missing", kAnsi, kAnsi, false},
      {"the flag 0", kAnsi,
       "[System]\r\nName = \x8C\x6F\x97\x9D\r\nPath=C:\\QOR\r\n\r\n[Control]\r\nMode=2\r\n"
       "Update201610/CorporateNo=0\r\n",
       false},
      {"the flag in another section", kAnsi,
       "[System]\r\nName = \x8C\x6F\x97\x9D\r\nPath=C:\\QOR\r\nUpdate201610/CorporateNo=1\r\n"
       "[Control]\r\nMode=2\r\n",
       false},
      {"the file empty", kAnsi, "", false},
      {"the new file empty", "", "", false},
      {"torn in the middle", kAnsi, kAnsiFlagged.substr(0, kAnsiFlagged.size() / 2), false},
      {"torn inside a value", kAnsi, "[System]\r\nName = \x8C\x6F\x97\x9D\r\nPath=C:\\Q", false},
      // "[ゾーン]" ends its first character with the byte of "]", "表示" with that of "\".
      {"code page 932 names read whole", "[\x83\x5D\x81\x5B\x83\x93]\r\n\x95\x5C\x8E\xA6=1\r\n",
       "[\x83\x5D\x81\x5B\x83\x93]\r\n\x95\x5C\x8E\xA6=1\r\n[Control]\r\n"
       "Update201610/CorporateNo=1\r\n",
       true},
      // "経理" became "経費": one character, two bytes.
      {"a code page 932 value changed", kAnsi,
       "[System]\r\nName = \x8C\x6F\x94\xEF\r\nPath=C:\\QOR\r\n\r\n[Control]\r\nMode=2\r\n"
       "Update201610/CorporateNo=1\r\n",
       false},
      {"UTF-16 written", Utf16(utf16), Utf16(utf16Flagged), true},
      {"UTF-16 rewritten in the code page", Utf16(utf16),
       "[\x83\x66\x81\x5B\x83\x5E]\r\n\x96\xBC\x91\x4F=\x8C\x6F\x97\x9D\r\n[Control]\r\n"
       "Update201610/CorporateNo=1\r\n",
       true},
      {"UTF-16 with a section lost", Utf16(utf16),
       Utf16(u"[Control]\r\nUpdate201610/CorporateNo=1\r\n"), false},
      // The mark and "[データ]\r\n名前=", then the first byte of "経".
      {"UTF-16 torn at an odd byte", Utf16(utf16), Utf16(utf16Flagged).substr(0, 23), false},
      {"UTF-16 read as bytes of the code page", Utf16(utf16), Utf16(utf16Flagged).substr(2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto check =
        ProfileWriteCheck::For(c.original, kSection, kKey, u"1", platform::CodePage932());
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->Landed(c.landed), c.whole);
  }
}

// A key listed nowhere (its name begins with ";") is still read, and so still checked.
TEST(ProfileWriteCheck, ChecksAValueUnderAKeyThatIsNotListed) {
  const auto check =
      ProfileWriteCheck::For("[Control]\r\n", kSection, u";Note", u"kept", platform::CodePage932());
  ASSERT_TRUE(check.has_value());
  EXPECT_TRUE(check->Landed("[Control]\r\n;Note=kept\r\n"));
  EXPECT_FALSE(check->Landed("[Control]\r\n;Note\r\n"));
}

// What would not read back under the key is not written at all.
TEST(ProfileWriteCheck, RefusesAWriteThatWouldNotReadBack) {
  const struct {
    const char16_t* key;
    const char16_t* value;
  } cases[] = {{u"a=b", u"1"}, {kKey, u"1\r\nMode=3"}, {u"[Section]", u"1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(String(c.key) + u" " + c.value));
    EXPECT_FALSE(ProfileWriteCheck::For(kAnsi, kSection, c.key, c.value, platform::CodePage932())
                     .has_value());
  }
}

}  // namespace
